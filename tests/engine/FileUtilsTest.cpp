/*
 * Runs the process-wide FileUtils against a real folder tree under the system's temporary folder.
 * SetUp builds the tree and points the resource root at it, and each test then looks up, reads or
 * writes files there. Because the instance outlives the fixture, its root and search paths are
 * saved first and put back in TearDown.
 */
#include "engine/platform/FileUtils.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;
using engine::FileUtils;

namespace {

// A fresh folder tree, with FileUtils pointed at it, restored afterwards.
class FileUtilsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps parallel runs apart, the test name keeps tests of one process
        // apart.
        root = fs::temp_directory_path() /
               ("brenvia-fileutils-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "res" / "img");
        fs::create_directories(root / "res" / "hd" / "img");
        // The same relative name exists in both folders with different text, so the text read
        // tells which copy was found.
        write(root / "res" / "img" / "cir_60.png", "base");
        write(root / "res" / "hd" / "img" / "cir_60.png", "hd");
        write(root / "res" / "only_root.txt", "root");
        savedRoot = files->getResourceRoot();
        savedSearchPaths = files->getSearchPaths();
        files->setResourceRoot((root / "res").string());
        files->setSearchPaths({});
    }
    void TearDown() override {
        files->setResourceRoot(savedRoot);
        files->setSearchPaths(savedSearchPaths);
        // SetUp saves no writable folder, so it is reset to a fixed value instead; otherwise the
        // next test would inherit a path inside the deleted tree.
        files->setWritablePath("");
        fs::remove_all(root);
    }
    static void write(const fs::path& path, const std::string& text) {
        // The temporary stream closes at the end of the statement, so the file is complete before
        // the caller goes on. The parent folder must already exist.
        std::ofstream(path, std::ios::binary) << text;
    }

    FileUtils* files = FileUtils::getInstance();
    fs::path root;
    std::string savedRoot;
    std::vector<std::string> savedSearchPaths;
};

TEST_F(FileUtilsTest, SearchPathsComeBeforeTheResourceRoot) {
    EXPECT_EQ(files->getStringFromFile("img/cir_60.png"), "base");
    // A relative search path is taken from the resource root, here res/hd. The name was already
    // looked up once, so the earlier answer must not stick.
    files->addSearchPath("hd");
    EXPECT_EQ(files->getStringFromFile("img/cir_60.png"), "hd");
    EXPECT_EQ(files->getStringFromFile("only_root.txt"), "root");
    EXPECT_EQ(files->fullPathForFilename("img/cir_60.png"),
              (root / "res" / "hd" / "img" / "cir_60.png").string());
    // With true the path goes to the front, so res now beats hd.
    files->addSearchPath((root / "res").string(), true);
    EXPECT_EQ(files->getStringFromFile("img/cir_60.png"), "base");
}

TEST_F(FileUtilsTest, MissingFilesGiveEmptyResults) {
    EXPECT_EQ(files->fullPathForFilename("img/none.png"), "");
    EXPECT_EQ(files->fullPathForFilename(""), "");
    EXPECT_EQ(files->getStringFromFile("img/none.png"), "");
    EXPECT_TRUE(files->getDataFromFile("img/none.png").empty());
    EXPECT_FALSE(files->isFileExist("img/none.png"));
}

TEST_F(FileUtilsTest, FilesAndFoldersAreTellApart) {
    EXPECT_TRUE(files->isFileExist("img/cir_60.png"));
    EXPECT_FALSE(files->isDirectoryExist("img/cir_60.png"));
    EXPECT_TRUE(files->isDirectoryExist("img"));
    EXPECT_FALSE(files->isFileExist("img"));
}

TEST_F(FileUtilsTest, WritableFolderRoundTripsBytes) {
    files->setWritablePath((root / "data").string());
    const std::string writable = files->getWritablePath();
    EXPECT_EQ(writable.back(), '/');
    const std::string folder = writable + "icon_topic/";
    EXPECT_TRUE(files->createDirectory(folder));
    EXPECT_TRUE(files->isDirectoryExist(folder));
    // The zero byte would cut the data short if it were handled as a C string.
    const std::vector<std::uint8_t> bytes = {0x89, 'P', 'N', 'G', 0x00, 0xff};
    EXPECT_TRUE(files->writeDataToFile(bytes, folder + "7.png"));
    EXPECT_EQ(files->getDataFromFile(folder + "7.png"), bytes);
    EXPECT_TRUE(files->writeStringToFile("ok", folder + "note.txt"));
    EXPECT_EQ(files->getStringFromFile(folder + "note.txt"), "ok");
    EXPECT_FALSE(files->writeDataToFile(bytes, writable + "no/such/folder/x.png"));
}

TEST_F(FileUtilsTest, DefaultWritableFolderIsPerUser) {
    const char* old = std::getenv("XDG_DATA_HOME");
    // Copied because setenv may invalidate the pointer from getenv; nullopt remembers that the
    // variable was unset, which differs from empty.
    const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    ::setenv("XDG_DATA_HOME", (root / "xdg").c_str(), 1);
    EXPECT_EQ(files->getWritablePath(), (root / "xdg" / "brenvia").string() + "/");
    if (saved) {
        ::setenv("XDG_DATA_HOME", saved->c_str(), 1);
    } else {
        ::unsetenv("XDG_DATA_HOME");
    }
}

} // namespace
