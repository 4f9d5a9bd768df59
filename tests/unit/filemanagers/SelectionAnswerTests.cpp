// SelectionAnswerTests.cpp - what the agent receives when a file manager's extension answers Finder's
// query: the selection in order, the folder when nothing is selected, and nothing when there is no answer.
#include "AnsweredSelection.h"
#include "FinderQueries.h"
#include "SelectionAnswer.h"

#include "TempHome.h"

#include <AE/AEDescOwner.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using filemanagers::ShownItems;

namespace {

std::vector<std::string> pathsIn(const AEDesc* context) {
    std::vector<std::string> paths;
    long count = 0;
    AECountItems(context, &count);
    for (long index = 1; index <= count; ++index) {
        AEDescOwner path;
        AEGetNthDesc(context, index, typeUTF8Text, nullptr, path.initializeInto());
        std::string text(static_cast<size_t>(AEGetDescDataSize(path.get())), '\0');
        AEGetDescData(path.get(), text.data(), static_cast<Size>(text.size()));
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

    bool ask(AEDescOwner& context) { return CreateAnsweredSelectionContext(&self, context.get()); }

    testsupport::TempHome home;
    ProcessSerialNumber self{};
    std::optional<ShownItems> shown;
};

TEST_F(SelectionAnswer, TheSelectionComesInTheViewsOrderAsAliasesOfFilesAndFolders) {
    shown = ShownItems{{file("c.txt"), file("a \"quoted\" name.txt"), file("Sub Folder")}, file("")};
    AEDescOwner context;
    ASSERT_TRUE(ask(context));
    EXPECT_EQ(context.type(), typeAEList);
    EXPECT_EQ(pathsIn(context.get()),
              (std::vector<std::string>{file("c.txt"), file("a \"quoted\" name.txt"), file("Sub Folder")}));
}

TEST_F(SelectionAnswer, WithNothingSelectedTheFolderShownIsTheContext) {
    shown = ShownItems{{}, file("Sub Folder")};
    AEDescOwner context;
    ASSERT_TRUE(ask(context));
    EXPECT_EQ(pathsIn(context.get()), std::vector<std::string>{file("Sub Folder")});
}

TEST_F(SelectionAnswer, ItemsWithoutALocalFileAreLeftOutAndNoneLeftIsNoContext) {
    shown = ShownItems{{file("gone.txt"), "relative.txt", file("b.txt")}, file("")};
    AEDescOwner context;
    ASSERT_TRUE(ask(context));
    EXPECT_EQ(pathsIn(context.get()), std::vector<std::string>{file("b.txt")});

    // Only items that cannot be given: the press goes on to other sources rather than getting [].
    shown = ShownItems{{file("gone.txt")}, file("Sub Folder")};
    AEDescOwner none;
    EXPECT_FALSE(ask(none));
    EXPECT_EQ(none.type(), typeNull);
}

TEST_F(SelectionAnswer, NoWindowOrAFolderThatIsNotLocalGivesNoContext) {
    for (std::optional<ShownItems> answer :
         {std::optional<ShownItems>{}, std::optional<ShownItems>{ShownItems{{}, ""}},
          std::optional<ShownItems>{ShownItems{{}, file("b.txt")}}}) {
        shown = answer;
        AEDescOwner context;
        EXPECT_FALSE(ask(context));
        EXPECT_EQ(context.type(), typeNull);
    }
}

TEST_F(SelectionAnswer, AnAliasIsGivenOnlyWhenAnAliasIsRequested) {
    // The item specifier the selection answer hands out, asked back as text instead of as an alias.
    AEDescOwner application, name, item, event, reply;
    std::string path = file("b.txt");
    ASSERT_EQ(AECreateDesc(typeUTF8Text, path.data(), static_cast<Size>(path.size()), name.initializeInto()),
              noErr);
    ASSERT_EQ(
        CreateObjSpecifier('docf', application.get(), formName, name.get(), false, item.initializeInto()),
        noErr);
    AEDescOwner target;
    ASSERT_EQ(AECreateDesc(typeProcessSerialNumber, &self, sizeof self, target.initializeInto()), noErr);
    ASSERT_EQ(AECreateAppleEvent(kAECoreSuite, kAEGetData, target.get(), kAutoGenerateReturnID,
                                 kAnyTransactionID, event.initializeInto()),
              noErr);
    ASSERT_EQ(AEPutParamDesc(event.get(), keyDirectObject, item.get()), noErr);
    DescType text = typeUTF8Text;
    ASSERT_EQ(AEPutParamPtr(event.get(), keyAERequestedType, typeType, &text, sizeof text), noErr);
    EXPECT_EQ(
        filemanagers::AnswerGetData([] { return std::optional<ShownItems>(); }, event.get(), reply.get()),
        errAECoercionFail);

    AEDescOwner alias;
    EXPECT_EQ(GetFinderObjectAsAlias(target.get(), item.get(), alias.get()), noErr);
    EXPECT_EQ(alias.type(), typeAlias);
}

TEST_F(SelectionAnswer, AProcessWithoutAnAppleEventPortGivesNoContext) {
    // A process of the user that serves nothing (the test's parent shell, or init when there is none).
    ProcessSerialNumber other{};
    ASSERT_EQ(GetProcessForPID(getppid(), &other), noErr);
    AEDescOwner context;
    EXPECT_FALSE(CreateAnsweredSelectionContext(&other, context.get()));
    EXPECT_EQ(context.type(), typeNull);
}

} // namespace
