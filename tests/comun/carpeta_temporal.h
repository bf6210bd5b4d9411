// A folder of the test's own under the system's temporary folder, new and empty, removed
// with everything in it when the object goes. Only std::filesystem: the same class serves
// the Linux tests and the ones built as Windows programs.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace prueba {

class CarpetaTemporal {
  public:
    // The name is the prefix and a random suffix; a name already taken is never reused, so
    // tests running at once (and other people's) never share a folder.
    explicit CarpetaTemporal(std::string_view prefijo = "tamborel");
    // Folders a test made unreadable or unwritable get their owner's rights back first, or
    // their contents would stay behind.
    ~CarpetaTemporal();
    CarpetaTemporal(const CarpetaTemporal&) = delete;
    CarpetaTemporal& operator=(const CarpetaTemporal&) = delete;

    const std::string& ruta() const { return ruta_; }  // in UTF-8
    // The same, under the name std::filesystem::path gives it, for code written against a path.
    const std::string& string() const { return ruta_; }
    const char* c_str() const { return ruta_.c_str(); }
    const std::filesystem::path& camino() const { return camino_; }
    std::filesystem::path operator/(const std::filesystem::path& resto) const {
        return camino_ / resto;
    }
    // Wherever a path is wanted, the folder is one.
    operator const std::filesystem::path&() const { return camino_; }

  private:
    std::filesystem::path camino_;
    std::string ruta_;
};

}  // namespace prueba
