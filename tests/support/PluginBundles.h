// PluginBundles.h - laying out plug-in bundles in a test home: copies of the bundles CMake built, and
// hand-made bundles whose executable is only a header of a chosen architecture.
#pragma once

#include <TempHome.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace commontest {

namespace fs = std::filesystem;

inline fs::path builtTestPlugin(const std::string& name) {
    return testsupport::bundleDir() / "test-plugins" / (name + ".plugin");
}

inline fs::path builtExamplePlugin(const std::string& name) {
    return testsupport::bundleDir() / (name + ".plugin");
}

inline fs::path userItemsFolder(const testsupport::TempHome& home) {
    return home.dataHome() / "contextual-menu-items";
}
inline fs::path localItemsFolder(const testsupport::TempHome& home) {
    return home.localData() / "contextual-menu-items";
}
inline fs::path systemItemsFolder(const testsupport::TempHome& home) {
    return home.systemArchLibrary() / "contextual-menu-items";
}

// Copies a built bundle to folder/fileName and returns the copy's path.
inline fs::path installBundle(const fs::path& bundle, const fs::path& folder, const std::string& fileName) {
    fs::create_directories(folder);
    fs::path target = folder / fileName;
    fs::copy(bundle, target, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    return target;
}

// The first 64 bytes of a 64-bit little-endian ELF shared object for the machine (e_machine).
inline std::string elfHeader(uint16_t machine, bool is64Bit = true) {
    std::string header(64, '\0');
    header[0] = 0x7f;
    header[1] = 'E';
    header[2] = 'L';
    header[3] = 'F';
    header[4] = is64Bit ? 2 : 1;
    header[5] = 1; // little-endian
    header[6] = 1;
    header[16] = 3; // ET_DYN
    header[18] = static_cast<char>(machine & 0xff);
    header[19] = static_cast<char>(machine >> 8);
    return header;
}

// A universal Mach-O file holding one (empty) slice per CPU type.
inline std::string universalMachO(const std::vector<uint32_t>& cpuTypes) {
    auto putBig = [](std::string& out, size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i)
            out[at + static_cast<size_t>(i)] = static_cast<char>((value >> (24 - 8 * i)) & 0xff);
    };
    const size_t sliceSize = 16;
    size_t firstSlice = 8 + 20 * cpuTypes.size();
    std::string file(firstSlice + sliceSize * cpuTypes.size(), '\0');
    putBig(file, 0, 0xcafebabe);
    putBig(file, 4, static_cast<uint32_t>(cpuTypes.size()));
    for (size_t i = 0; i < cpuTypes.size(); ++i) {
        size_t entry = 8 + 20 * i;
        putBig(file, entry, cpuTypes[i]);
        putBig(file, entry + 8, static_cast<uint32_t>(firstSlice + sliceSize * i));
        putBig(file, entry + 12, static_cast<uint32_t>(sliceSize));
    }
    return file;
}

// A bundle folder with an Info.plist naming `executable` and, when `executableBytes` is not empty, the
// executable itself.
inline fs::path makeBundle(const fs::path& folder, const std::string& fileName,
                           const std::string& executableBytes, const std::string& executable = "Code") {
    fs::path bundle = folder / fileName;
    testsupport::writeFile(bundle / "Contents/Info.plist",
                           "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                           "<key>CFBundleExecutable</key><string>" +
                               executable +
                               "</string>\n"
                               "<key>CFBundleIdentifier</key><string>org.keyvane.tests." +
                               executable +
                               "</string>\n"
                               "</dict>\n</plist>\n");
    if (!executableBytes.empty())
        testsupport::writeFile(bundle / "Contents/MacOS" / executable, executableBytes);
    return bundle;
}

} // namespace commontest
