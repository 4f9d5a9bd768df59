// HelperPrograms.cpp - finds the platform's helper programs next to the library that holds this code.
#include "launchservices/HelperPrograms.h"

#include <dlfcn.h>

namespace ls {

std::filesystem::path helperProgramFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&helperProgramFolder), &info) == 0 || !info.dli_fname)
        return {};
    std::error_code error;
    std::filesystem::path library = std::filesystem::canonical(info.dli_fname, error);
    if (error)
        library = info.dli_fname;
    return library.parent_path() / "macplatform";
}

std::filesystem::path helperProgram(const char* name) {
    std::filesystem::path folder = helperProgramFolder();
    return folder.empty() ? std::filesystem::path() : folder / name;
}

} // namespace ls
