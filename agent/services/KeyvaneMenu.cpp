// KeyvaneMenu.cpp - keyvane-menu: asks the running agent, through its Services entry, to pop up its menu for
// some text or files.
//
//   keyvane-menu [--service TITLE] [--] FILE...   the files (made absolute; missing ones are left out by the
//   agent) keyvane-menu [--service TITLE] --text TEXT    that text keyvane-menu [--service TITLE] [-] the
//   text read from standard input (one final newline dropped)
//
// Exit status: 0 when the agent took the request, 1 when it could not be reached or refused it, 2 for
// a usage error. File managers call it with the selected files (see resources/agent/file-manager).
#include <AppKit/NSPasteboard.h>
#include <AppKit/NSServices.h>

#include <CoreFoundation/CoreFoundation.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// The title of the agent's entry in its Info.plist.
constexpr const char* kServiceTitle = "Keyvane/Show Contextual Menu Items";

struct Request {
    std::string service = kServiceTitle;
    bool hasText = false;
    std::string text;
    std::vector<std::string> files;
};

int usage(const char* program, const char* problem) {
    if (problem)
        std::fprintf(stderr, "%s: %s\n", program, problem);
    std::fprintf(stderr,
                 "usage: %s [--service TITLE] [--] FILE...\n"
                 "       %s [--service TITLE] --text TEXT\n"
                 "       %s [--service TITLE] [-]   (text from standard input)\n",
                 program, program, program);
    return 2;
}

CFRetainPtr<CFStringRef> cfString(const std::string& text) {
    return adoptCF(CFStringCreateWithBytes(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(text.data()),
                                           static_cast<CFIndex>(text.size()), kCFStringEncodingUTF8, false));
}

// Parses the arguments; returns an exit status when the program should end at once, -1 otherwise.
int parse(int argc, char** argv, Request& request) {
    bool onlyFiles = false;
    bool fromInput = false;
    for (int index = 1; index < argc; ++index) {
        std::string argument = argv[index];
        if (!onlyFiles && argument == "--") {
            onlyFiles = true;
        } else if (!onlyFiles && (argument == "--help" || argument == "-h")) {
            usage(argv[0], nullptr);
            return 0;
        } else if (!onlyFiles && (argument == "--text" || argument == "--service")) {
            if (++index == argc)
                return usage(argv[0], (argument + " needs a value").c_str());
            if (argument == "--service") {
                request.service = argv[index];
            } else {
                request.hasText = true;
                request.text = argv[index];
            }
        } else if (!onlyFiles && argument == "-") {
            fromInput = true;
        } else if (!onlyFiles && argument.size() > 1 && argument[0] == '-') {
            return usage(argv[0], ("unknown option " + argument).c_str());
        } else {
            request.files.push_back(argument);
        }
    }
    if (onlyFiles && request.files.empty())
        return usage(argv[0], "no files after --"); // a file manager with nothing selected
    int sources = int(request.hasText) + int(fromInput) + int(!request.files.empty());
    if (sources > 1)
        return usage(argv[0], "give text or files, not both");
    if (sources == 0) {
        if (isatty(STDIN_FILENO))
            return usage(argv[0], nullptr);
        fromInput = true;
    }
    if (fromInput) {
        request.hasText = true;
        request.text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
        if (!request.text.empty() && request.text.back() == '\n')
            request.text.pop_back();
    }
    if (request.hasText && request.text.empty())
        return usage(argv[0], "the text is empty");
    return -1;
}

bool fillPasteboard(NSPasteboard* pasteboard, const Request& request, const char* program) {
    if (request.hasText) {
        CFRetainPtr<CFStringRef> text = cfString(request.text);
        if (!text) {
            std::fprintf(stderr, "%s: the text is not UTF-8\n", program);
            return false;
        }
        CFTypeRef types[] = {NSStringPboardType};
        CFRetainPtr<CFArrayRef> typeList =
            adoptCF(CFArrayCreate(kCFAllocatorDefault, types, 1, &kCFTypeArrayCallBacks));
        pasteboard->declareTypes(typeList.get(), nullptr);
        return pasteboard->setString(text.get(), NSStringPboardType);
    }
    CFRetainPtr<CFMutableArrayRef> paths =
        adoptCF(CFArrayCreateMutable(kCFAllocatorDefault, 0, &kCFTypeArrayCallBacks));
    for (const std::string& file : request.files) {
        std::error_code error;
        std::filesystem::path absolute = std::filesystem::absolute(file, error);
        CFRetainPtr<CFStringRef> path = cfString(error ? file : absolute.lexically_normal().string());
        if (!path) {
            std::fprintf(stderr, "%s: the file name %s is not UTF-8\n", program, file.c_str());
            return false;
        }
        CFArrayAppendValue(paths.get(), path.get());
    }
    CFTypeRef types[] = {NSFilenamesPboardType};
    CFRetainPtr<CFArrayRef> typeList =
        adoptCF(CFArrayCreate(kCFAllocatorDefault, types, 1, &kCFTypeArrayCallBacks));
    pasteboard->declareTypes(typeList.get(), nullptr);
    return pasteboard->setPropertyList(paths.get(), NSFilenamesPboardType);
}

} // namespace

int main(int argc, char** argv) {
    Request request;
    int early = parse(argc, argv, request);
    if (early >= 0)
        return early;

    NSRef<NSPasteboard> pasteboard = NSPasteboard::pasteboardWithUniqueName();
    pasteboard->releaseGlobally(); // this request's own
    if (!fillPasteboard(pasteboard.get(), request, argv[0]))
        return 1;
    CFRetainPtr<CFStringRef> service = cfString(request.service);
    if (!service)
        return usage(argv[0], "the service title is not UTF-8");
    return NSPerformService(service.get(), pasteboard.get()) ? 0 : 1;
}
