// ShownNamesTests.cpp - the names a view shows mapped back to the files of its folder: each name to the
// one file shown under it, in the order given, and nothing at all when a name is not exactly one file's.
#include "ShownNames.h"

#include "TempHome.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using filemanagers::nemo::filesByDisplayName;
using Paths = std::optional<std::vector<std::string>>;

namespace {

class ShownNames : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* name :
             {"alpha.txt", "beta \"two\" words.txt", "gamma.txt", ".hidden", "Sub Folder/"})
            if (std::string entry = name; entry.back() == '/')
                fs::create_directories(folder / entry);
            else
                testsupport::writeFile(folder / entry, entry);
    }

    std::string path(const std::string& name) const { return (folder / name).string(); }

    // The name a file manager shows for the file, as GIO gives it.
    std::string displayName(const std::string& name) const {
        GFile* file = g_file_new_for_path(path(name).c_str());
        GFileInfo* info = g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_DISPLAY_NAME,
                                            G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, nullptr);
        std::string shown = info ? g_file_info_get_display_name(info) : "";
        if (info)
            g_object_unref(info);
        g_object_unref(file);
        return shown;
    }

    testsupport::TempHome home;
    fs::path folder = home.root() / "shown folder";
};

TEST_F(ShownNames, EachNameIsTheFileShownUnderItInTheOrderGiven) {
    struct Case {
        std::vector<std::string> names;
        std::vector<std::string> files;
    };
    const Case cases[] = {
        {{}, {}},
        {{"gamma.txt", "alpha.txt"}, {path("gamma.txt"), path("alpha.txt")}},
        {{"beta \"two\" words.txt", "Sub Folder", ".hidden"},
         {path("beta \"two\" words.txt"), path("Sub Folder"), path(".hidden")}},
    };
    for (const Case& one : cases) {
        SCOPED_TRACE(testing::PrintToString(one.names));
        EXPECT_EQ(filesByDisplayName(folder.string(), one.names), Paths(one.files));
        // A folder given with its closing slash names the same files.
        EXPECT_EQ(filesByDisplayName(folder.string() + "/", one.names), Paths(one.files));
    }
}

// A name no file shows, or a part of the selection that maps, is no answer: the selection as a whole
// would be wrong.
TEST_F(ShownNames, ANameOfNoFileGivesNothing) {
    for (const std::vector<std::string>& names : std::vector<std::vector<std::string>>{
             {"delta.txt"}, {"alpha.txt", "delta.txt"}, {"alpha"}, {"ALPHA.TXT"}, {"Sub Folder/"}})
        EXPECT_EQ(filesByDisplayName(folder.string(), names), std::nullopt) << testing::PrintToString(names);
}

// Names that are not UTF-8 are shown converted, so that two files can look the same: which one the
// person selected is unknown, and neither is given. A file whose shown name is unique still maps.
TEST_F(ShownNames, TwoFilesShownAlikeGiveNothing) {
    testsupport::writeFile(folder / "caf\xe9", "latin-1");
    testsupport::writeFile(folder / "caf\xea", "latin-1 too");
    testsupport::writeFile(folder / "na\xefve", "alone");
    std::vector<std::string> shown;
    for (const char* name : {"caf\xe9", "caf\xea", "na\xefve"})
        shown.push_back(displayName(name));
    ASSERT_EQ(shown[0], shown[1]) << "GIO shows these two names differently";
    ASSERT_NE(shown[2], "na\xefve") << "GIO shows a name that is not UTF-8 unchanged";
    EXPECT_EQ(filesByDisplayName(folder.string(), {shown[0]}), std::nullopt);
    EXPECT_EQ(filesByDisplayName(folder.string(), {"alpha.txt", shown[1]}), std::nullopt);
    EXPECT_EQ(filesByDisplayName(folder.string(), {shown[2], "alpha.txt"}),
              Paths({path("na\xefve"), path("alpha.txt")}));
}

TEST_F(ShownNames, AFolderThatCannotBeReadGivesNothing) {
    EXPECT_EQ(filesByDisplayName((folder / "gone").string(), {"alpha.txt"}), std::nullopt);
    EXPECT_EQ(filesByDisplayName(path("alpha.txt"), {"alpha.txt"}), std::nullopt);
}

} // namespace
