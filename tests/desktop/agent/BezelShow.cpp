// BezelShow.cpp - a small application that shows one bezel from its auxiliary agent's pictures and runs until
// terminated.
//
// Usage: BezelShow TEXT PICTURE SUBFOLDER [TEXT PICTURE SUBFOLDER ...]. Shows the bezels one after the
// other in one pass and prints "shown" once the last ShowBezelWindow has returned.
#include <BezelWindow.h>
#include <TerminationRequest.h>

#include <AppKit/NSApplication.h>
#include <CoreFoundation/CFRetainPtr.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

class BezelShowDelegate : public NSApplicationDelegate {
  public:
    explicit BezelShowDelegate(std::vector<std::string> arguments) : m_arguments(std::move(arguments)) {}
    void applicationDidFinishLaunching() override {
        auto cf = [](const std::string& s) {
            return adoptCF(CFStringCreateWithCString(kCFAllocatorDefault, s.c_str(), kCFStringEncodingUTF8));
        };
        for (size_t i = 0; i + 2 < m_arguments.size(); i += 3)
            ShowBezelWindow(cf(m_arguments[i]).get(), CFSTR("KeyvaneAgent32.app"),
                            cf(m_arguments[i + 1]).get(), cf(m_arguments[i + 2]).get());
        std::printf("shown\n");
    }

  private:
    std::vector<std::string> m_arguments;
};

} // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc < 4 || (argc - 1) % 3 != 0) {
        std::fprintf(stderr, "usage: BezelShow TEXT PICTURE SUBFOLDER [TEXT PICTURE SUBFOLDER ...]\n");
        return 2;
    }
    std::vector<std::string> arguments(argv + 1, argv + argc);
    InstallTerminationRequestHandler();
    return NSApplicationMain(argc, argv, [&] { return std::make_unique<BezelShowDelegate>(arguments); });
}
