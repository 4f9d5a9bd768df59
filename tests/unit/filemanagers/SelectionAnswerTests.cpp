// SelectionAnswerTests.cpp - what the agent receives when a file manager's extension answers Finder's
// query: the selection in order, the folder when nothing is selected, and nothing when there is no answer.
#include "AnsweredSelection.h"
#include "FinderQueries.h"
#include "SelectionAnswer.h"

#include "TempHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using filemanagers::ShownItems;

namespace {

struct Desc {
    AEDesc desc{typeNull, nullptr};
    Desc() = default;
    Desc(const Desc&) = delete;
    ~Desc() { AEDisposeDesc(&desc); }
};

std::vector<std::string> pathsIn(const AEDesc* context) {
    std::vector<std::string> paths;
    long count = 0;
    AECountItems(context, &count);
    for (long index = 1; index <= count; ++index) {
        Desc path;
        AEGetNthDesc(context, index, typeUTF8Text, nullptr, &path.desc);
        std::string text(static_cast<size_t>(AEGetDescDataSize(&path.desc)), '\0');
        AEGetDescData(&path.desc, text.data(), static_cast<Size>(text.size()));
        paths.push_back(text);
    }
    return paths;
}

// The file manager is this very process: its answer goes through the same handler and encoding.
class SelectionAnswer : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* name : {"b.txt", "a \"quoted\" name.txt", "c.txt"})
            testsupport::writeFile(file(name), name);
        fs::create_directories(file("Sub Folder"));
        ASSERT_EQ(filemanagers::InstallSelectionAnswer([this] { return shown; }), noErr);
        ASSERT_EQ(GetCurrentProcess(&self), noErr);
    }

    std::string file(const std::string& name) const { return (home.home() / "files" / name).string(); }

    bool ask(Desc& context) { return CreateAnsweredSelectionContext(&self, &context.desc); }

    testsupport::TempHome home;
    ProcessSerialNumber self{};
    std::optional<ShownItems> shown;
};

TEST_F(SelectionAnswer, TheSelectionComesInTheViewsOrderAsAliasesOfFilesAndFolders) {
    shown = ShownItems{{file("c.txt"), file("a \"quoted\" name.txt"), file("Sub Folder")}, file("")};
    Desc context;
    ASSERT_TRUE(ask(context));
    EXPECT_EQ(context.desc.descriptorType, typeAEList);
    EXPECT_EQ(pathsIn(&context.desc),
              (std::vector<std::string>{file("c.txt"), file("a \"quoted\" name.txt"), file("Sub Folder")}));
}

TEST_F(SelectionAnswer, WithNothingSelectedTheFolderShownIsTheContext) {
    shown = ShownItems{{}, file("Sub Folder")};
    Desc context;
    ASSERT_TRUE(ask(context));
    EXPECT_EQ(pathsIn(&context.desc), std::vector<std::string>{file("Sub Folder")});
}

TEST_F(SelectionAnswer, ItemsWithoutALocalFileAreLeftOutAndNoneLeftIsNoContext) {
    shown = ShownItems{{file("gone.txt"), "relative.txt", file("b.txt")}, file("")};
    Desc context;
    ASSERT_TRUE(ask(context));
    EXPECT_EQ(pathsIn(&context.desc), std::vector<std::string>{file("b.txt")});

    // Only items that cannot be given: the press goes on to other sources rather than getting [].
    shown = ShownItems{{file("gone.txt")}, file("Sub Folder")};
    Desc none;
    EXPECT_FALSE(ask(none));
    EXPECT_EQ(none.desc.descriptorType, typeNull);
}

TEST_F(SelectionAnswer, NoWindowOrAFolderThatIsNotLocalGivesNoContext) {
    for (std::optional<ShownItems> answer :
         {std::optional<ShownItems>{}, std::optional<ShownItems>{ShownItems{{}, ""}},
          std::optional<ShownItems>{ShownItems{{}, file("b.txt")}}}) {
        shown = answer;
        Desc context;
        EXPECT_FALSE(ask(context));
        EXPECT_EQ(context.desc.descriptorType, typeNull);
    }
}

TEST_F(SelectionAnswer, AnAliasIsGivenOnlyWhenAnAliasIsRequested) {
    // The item specifier the selection answer hands out, asked back as text instead of as an alias.
    Desc application, name, item, event, reply;
    std::string path = file("b.txt");
    ASSERT_EQ(AECreateDesc(typeUTF8Text, path.data(), static_cast<Size>(path.size()), &name.desc), noErr);
    ASSERT_EQ(CreateObjSpecifier('docf', &application.desc, formName, &name.desc, false, &item.desc), noErr);
    Desc target;
    ASSERT_EQ(AECreateDesc(typeProcessSerialNumber, &self, sizeof self, &target.desc), noErr);
    ASSERT_EQ(AECreateAppleEvent(kAECoreSuite, kAEGetData, &target.desc, kAutoGenerateReturnID,
                                 kAnyTransactionID, &event.desc),
              noErr);
    ASSERT_EQ(AEPutParamDesc(&event.desc, keyDirectObject, &item.desc), noErr);
    DescType text = typeUTF8Text;
    ASSERT_EQ(AEPutParamPtr(&event.desc, keyAERequestedType, typeType, &text, sizeof text), noErr);
    EXPECT_EQ(
        filemanagers::AnswerGetData([] { return std::optional<ShownItems>(); }, &event.desc, &reply.desc),
        errAECoercionFail);

    Desc alias;
    EXPECT_EQ(GetFinderObjectAsAlias(&target.desc, &item.desc, &alias.desc), noErr);
    EXPECT_EQ(alias.desc.descriptorType, typeAlias);
}

TEST_F(SelectionAnswer, AProcessWithoutAnAppleEventPortGivesNoContext) {
    // A process of the user that serves nothing (the test's parent shell, or init when there is none).
    ProcessSerialNumber other{};
    ASSERT_EQ(GetProcessForPID(getppid(), &other), noErr);
    Desc context;
    EXPECT_FALSE(CreateAnsweredSelectionContext(&other, &context.desc));
    EXPECT_EQ(context.desc.descriptorType, typeNull);
}

} // namespace
