// UTF-8 inside the program, UTF-16 at the Win32 calls; and the system's own words for a
// failed call, so that every ErrorPlataforma says why.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>
#include <string_view>

namespace texto_win32 {

std::wstring a_utf16(std::string_view texto);
std::string a_utf8(std::wstring_view texto);
// The system's description of an error code, in UTF-8, without the trailing line break.
std::string descripcion_error(DWORD codigo);
// Throws plataforma::ErrorPlataforma "{que}: {description of codigo}".
[[noreturn]] void fallar(const std::string& que, DWORD codigo = GetLastError());
// A lower-cased copy, by the system's own (locale-independent) case table.
std::wstring minusculas(std::wstring texto);

inline HWND a_hwnd(std::uint64_t v) { return reinterpret_cast<HWND>(static_cast<UINT_PTR>(v)); }

}  // namespace texto_win32
