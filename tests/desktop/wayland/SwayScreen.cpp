// SwayScreen.cpp - grim's portable pixmap read back.
#include "SwayScreen.h"

#include <glib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <sys/wait.h>

namespace waylandstory {

namespace {

// Runs grim from PATH with sway's client environment. When output is non-null, grim's standard
// output is captured as raw bytes. Fails with a reason when grim is missing, cannot be started or
// ends with an error status.
bool runGrim(const HeadlessSway& sway, std::vector<std::string> arguments, std::string* output,
             std::string* why) {
    g_autofree char* grim = g_find_program_in_path("grim");
    if (!grim) {
        *why = "grim is not installed";
        return false;
    }
    arguments.insert(arguments.begin(), grim);
    std::vector<std::string> environment = sway.clientEnvironment();
    std::vector<char*> argv, envp;
    // argv and envp point into the strings of arguments and environment, which stay alive until
    // the spawn has returned.
    for (auto& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    gchar* out = nullptr;
    gsize length = 0;
    g_autoptr(GError) error = nullptr;
    gint status = 0;
    // Raw bytes: spawn_sync's output is not text.
    int outFd = -1;
    GPid pid = 0;
    // G_SPAWN_DO_NOT_REAP_CHILD keeps the child for the waitpid below, which collects its exit
    // status.
    if (!g_spawn_async_with_pipes(nullptr, argv.data(), envp.data(), G_SPAWN_DO_NOT_REAP_CHILD, nullptr,
                                  nullptr, &pid, nullptr, output ? &outFd : nullptr, nullptr, &error)) {
        *why = std::string("cannot run grim: ") + error->message;
        return false;
    }
    if (output) {
        g_autoptr(GIOChannel) channel = g_io_channel_unix_new(outFd);
        // A null encoding makes the channel binary, so pixel bytes are never checked as UTF-8.
        g_io_channel_set_encoding(channel, nullptr, nullptr);
        g_io_channel_set_close_on_unref(channel, TRUE);
        // The pipe is drained to its end before waitpid; waiting first could leave grim blocked on
        // a full pipe.
        g_io_channel_read_to_end(channel, &out, &length, nullptr);
        output->assign(out ? out : "", length);
        g_free(out);
    }
    waitpid(pid, &status, 0);
    g_spawn_close_pid(pid);
    if (!g_spawn_check_wait_status(status, nullptr)) {
        *why = "grim failed";
        return false;
    }
    return true;
}

} // namespace

// Pictures of different sizes count as differing everywhere in the requested rectangle. Otherwise
// the rectangle is clipped to the picture: with x = -2 and w = 5, only columns 0 to 2 are
// compared.
size_t Picture::differingPixels(const Picture& other, int x, int y, int w, int h) const {
    if (other.width != width || other.height != height)
        return static_cast<size_t>(w) * static_cast<size_t>(h);
    size_t count = 0;
    for (int row = std::max(y, 0); row < std::min(y + h, height); ++row)
        for (int column = std::max(x, 0); column < std::min(x + w, width); ++column) {
            // Three bytes per pixel, row after row: pixel (row 1, column 2) of a 4-wide picture
            // starts at (1*4+2)*3 = 18.
            size_t at = (static_cast<size_t>(row) * width + column) * 3;
            if (std::memcmp(&rgb[at], &other.rgb[at], 3) != 0)
                ++count;
        }
    return count;
}

size_t Picture::pixelsUnlike(int sampleX, int sampleY, int x, int y, int w, int h) const {
    // A sample outside the picture counts the whole requested rectangle as unlike.
    if (sampleX < 0 || sampleY < 0 || sampleX >= width || sampleY >= height)
        return static_cast<size_t>(w) * static_cast<size_t>(h);
    const uint8_t* sample = &rgb[(static_cast<size_t>(sampleY) * width + sampleX) * 3];
    size_t count = 0;
    for (int row = std::max(y, 0); row < std::min(y + h, height); ++row)
        for (int column = std::max(x, 0); column < std::min(x + w, width); ++column)
            if (std::memcmp(&rgb[(static_cast<size_t>(row) * width + column) * 3], sample, 3) != 0)
                ++count;
    return count;
}

std::optional<Picture> takePicture(const HeadlessSway& sway, std::string* why) {
    std::string bytes;
    if (!runGrim(sway, {"-t", "ppm", "-"}, &bytes, why))
        return std::nullopt;
    // "P6\n<width> <height>\n255\n" then the pixels.
    std::istringstream header(bytes);
    std::string magic;
    Picture picture;
    int maximum = 0;
    header >> magic >> picture.width >> picture.height >> maximum;
    // Skips the single whitespace byte after the maximum value, so tellg points at the first pixel
    // byte.
    header.get();
    size_t size = static_cast<size_t>(picture.width) * picture.height * 3;
    auto start = static_cast<size_t>(header.tellg());
    // Rejects any header other than P6 with maximum 255, a stream that failed while parsing, and
    // data shorter than width times height times 3 bytes.
    if (magic != "P6" || maximum != 255 || !header || bytes.size() < start + size) {
        *why = "grim's picture is not a pixmap";
        return std::nullopt;
    }
    picture.rgb.assign(bytes.begin() + static_cast<long>(start),
                       bytes.begin() + static_cast<long>(start + size));
    return picture;
}

void savePicture(const HeadlessSway& sway, const std::string& path) {
    std::string why;
    // grim writes the file itself here; any failure and its reason are dropped.
    runGrim(sway, {path}, nullptr, &why);
}

} // namespace waylandstory
