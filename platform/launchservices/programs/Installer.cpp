// Installer.cpp - the system's installer: runs the package given as argument and says what it did.
#include "PackageInstaller.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s PACKAGE\n", argv[0]);
        return 2;
    }
    installer::Result result = installer::runPackage(argv[1]);
    std::fprintf(result.succeeded ? stdout : stderr, "installer: %s: %s\n", argv[1], result.message.c_str());
    return result.succeeded ? 0 : 1;
}
