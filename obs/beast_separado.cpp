// Boost.Asio and Beast in their separate-compilation mode: their bodies are compiled in
// this one file instead of in every file that includes them.
#include <boost/asio/impl/src.hpp>
#include <boost/beast/src.hpp>
