// The phone book file ("ZunContact.dat"), in a private directory.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "settings/phone_book_file.h"
#include "tests/support/temp_dir.h"

namespace zundial::settings {
namespace {

// The bytes of UTF-16 text as the file holds it: little-endian units, no byte-order mark.
std::string utf16le(std::u16string_view text) {
    std::string bytes;
    for (char16_t unit : text) {
        bytes.push_back(static_cast<char>(unit & 0xff));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

std::string readBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void writeBytes(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

std::vector<std::string> entries(const std::filesystem::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

class PhoneBookFile : public ::testing::Test {
protected:
    std::filesystem::path file() const { return dir.path() / "ZunContact.dat"; }

    test::TempDir dir;
};

TEST_F(PhoneBookFile, LinesAndTheirDamage) {
    struct Case {
        const char* what;
        std::u16string text;
        std::vector<Contact> contacts;
    };
    const Case cases[] = {
        {"as written",
         u"Name:Ann\t, Phone Number:12\r\nName:Bob\t, Phone Number:34\r\n",
         {{u"Ann", u"12"}, {u"Bob", u"34"}}},
        {"last line without an end mark",
         u"Name:Ann\t, Phone Number:12\r\nName:Bob\t, Phone Number:34",
         {{u"Ann", u"12"}, {u"Bob", u"34"}}},
        {"line feeds alone",
         u"Name:Ann\t, Phone Number:12\nName:Bob\t, Phone Number:34\n",
         {{u"Ann", u"12"}, {u"Bob", u"34"}}},
        {"a carriage return takes the unit after it",
         u"Name:Ann\t, Phone Number:12\rXName:Bob\t, Phone Number:34",
         {{u"Ann", u"12"}, {u"Bob", u"34"}}},
        {"blanks around the name, before the number",
         u"Name:  Ann Lee \t, Phone Number: \t12 \r\n",
         {{u"Ann Lee", u"12 "}}},
        {"only the first colon of each half is cut",
         u"Name:Ann:Lee\t, Phone Number:12:34\r\n",
         {{u"Ann:Lee", u"12:34"}}},
        {"no comma: an empty name, the line past its first colon as the number",
         u"Name:Ann\t, Phone Number:12\r\nName:Carol Phone Number:56\r\n"
         u"Name:Bob\t, Phone Number:34\r\n",
         {{u"Ann", u"12"}, {u"", u"Carol Phone Number:56"}, {u"Bob", u"34"}}},
        {"no comma and no colon", u"just text\r\n", {{u"", u"just text"}}},
        {"blank lines carry nothing",
         u"\r\nName:Ann\t, Phone Number:12\r\n\r\n  \r\nName:\t, Phone Number:\r\n",
         {{u"Ann", u"12"}}},
        {"not Latin", u"Name:Zoë 李\t, Phone Number:7\r\n", {{u"Zoë 李", u"7"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(file(), utf16le(c.text));
        EXPECT_EQ(loadPhoneBook(file()), c.contacts);
    }
}

TEST_F(PhoneBookFile, MissingFileIsAnEmptyBook) {
    EXPECT_TRUE(loadPhoneBook(file()).empty());
}

TEST_F(PhoneBookFile, SaveWritesEveryContactInListOrderAndReadsBackTheSame) {
    // The empty-named contact of a damaged line is written like any other, so that it and the
    // contacts after it survive the save and the file keeps what the list shows.
    const std::vector<Contact> contacts = {
        {u"", u"Carol Phone Number:56"}, {u"Zoë 李", u"12"}, {u"Bob", u"34"}};
    ASSERT_TRUE(savePhoneBook(file(), contacts));
    EXPECT_EQ(readBytes(file()), utf16le(u"Name:\t, Phone Number:Carol Phone Number:56\r\n"
                                         u"Name:Zoë 李\t, Phone Number:12\r\n"
                                         u"Name:Bob\t, Phone Number:34\r\n"));
    EXPECT_EQ(readBytes(file()).substr(0, 4), std::string("N\0a\0", 4)) << "no byte-order mark";
    EXPECT_EQ(loadPhoneBook(file()), contacts);
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"ZunContact.dat"});

    ASSERT_TRUE(savePhoneBook(file(), {}));
    EXPECT_EQ(readBytes(file()), "") << "an empty book is an empty file";
}

TEST_F(PhoneBookFile, SaveKeepsThePermissionsOfTheFileItReplaces) {
    writeBytes(file(), "");
    ASSERT_EQ(::chmod(file().c_str(), 0640), 0);
    ASSERT_TRUE(savePhoneBook(file(), {{u"Ann", u"12"}}));
    struct stat after {};
    ASSERT_EQ(::stat(file().c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
}

// The size limit stands in for a disk that fills up in the middle of a save; the process ignores
// the signal so that the write just fails.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }

private:
    rlimit old_{};
    void (*oldHandler_)(int);
};

TEST_F(PhoneBookFile, AFailedSaveLeavesTheOldFileAndNoTemporaryFile) {
    const std::string old = utf16le(u"Name:Ann\t, Phone Number:12\r\n");
    const std::vector<Contact> many(100, Contact{u"Somebody", u"0123456789"});
    struct Case {
        const char* what;
        std::function<bool()> save;
    };
    const Case cases[] = {
        {"the disk fills up while writing",
         [&] {
             FileSizeLimit limit(old.size() + 10);
             return savePhoneBook(file(), many);
         }},
        {"the directory is gone", [&] { return savePhoneBook(dir.path() / "gone" / "f", many); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(file(), old);
        EXPECT_FALSE(c.save());
        EXPECT_EQ(readBytes(file()), old);
        EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"ZunContact.dat"});
    }
}

TEST_F(PhoneBookFile, AFailedRenameLeavesNoTemporaryFile) {
    // A directory in the file's place cannot be replaced by a file.
    std::filesystem::create_directories(file() / "inside");
    EXPECT_FALSE(savePhoneBook(file(), {{u"Ann", u"12"}}));
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"ZunContact.dat"});
    EXPECT_TRUE(std::filesystem::is_directory(file() / "inside"));
}

}  // namespace
}  // namespace zundial::settings
