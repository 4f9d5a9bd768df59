// SwayScreen.h - pictures of a sway session's screen through grim, and the parts of them a test compares.
#pragma once

#include <HeadlessSway.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace waylandstory {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb; // rows of red, green, blue bytes

    // How many pixels of the rectangle differ from the other picture's (of the same size).
    size_t differingPixels(const Picture& other, int x, int y, int w, int h) const;
    // How many pixels of the rectangle differ from the colour of the pixel at (sampleX, sampleY): what
    // is drawn over a plain background, whatever shade the background has now.
    size_t pixelsUnlike(int sampleX, int sampleY, int x, int y, int w, int h) const;
};

// The screen as grim sees it; nothing (and why) when grim is missing or fails.
std::optional<Picture> takePicture(const HeadlessSway& sway, std::string* why);

// Saves the screen as a PNG file, for a person to look at.
void savePicture(const HeadlessSway& sway, const std::string& path);

} // namespace waylandstory
