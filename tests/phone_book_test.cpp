// The phone book file ("ZunContact.dat") and the Phone Book page, offscreen, in a private
// directory.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "pages/property_sheet.h"
#include "pages/zundial_book.h"
#include "settings/phone_book_file.h"
#include "tests/support/temp_dir.h"

namespace zundial::pages {
namespace {

using namespace zundial::settings;

// The bytes of UTF-16 text as the file holds it: little-endian units, no byte-order mark.
std::string utf16le(std::u16string_view text) {
    // Each unit is written low byte first; for example, 'N' (0x004E) becomes the two bytes 'N' and
    // zero. A character outside the basic plane stays two surrogate units, each of which is split
    // in the same way.
    std::string bytes;
    for (char16_t unit : text) {
        bytes.push_back(static_cast<char>(unit & 0xff));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

// The whole file is read as raw bytes; a file that cannot be opened reads as an empty string.
std::string readBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Binary mode keeps "\r\n" as it is, and writing a std::string keeps its embedded zero bytes.
void writeBytes(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

// The entry names let tests prove that a save left no extra file beside the book; their order is
// unspecified, so they are compared only with one-name lists.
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
    // The cases together give the loader's rules: "\r" ends a line and drops the unit after it; a
    // line ends at "\n" or at the end of the file; the text after the first colon before the comma
    // is trimmed on both sides; the number loses only its leading blanks; a line with no comma
    // gives an empty name; a contact whose name and number are both empty is dropped.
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
        // Each case overwrites the same file, so no case depends on an earlier one.
        writeBytes(file(), utf16le(c.text));
        EXPECT_EQ(loadPhoneBook(file()), c.contacts);
    }
}

// A missing file loads as an empty book, not as an error.
TEST_F(PhoneBookFile, MissingFileIsAnEmptyBook) {
    EXPECT_TRUE(loadPhoneBook(file()).empty());
}

TEST_F(PhoneBookFile, SaveWritesEveryContactInListOrderAndReadsBackTheSame) {
    // The empty-named contact of a damaged line is written like any other, so that it and the
    // contacts after it survive the save and the file keeps what the list shows.
    const std::vector<Contact> contacts = {
        {u"", u"Carol Phone Number:56"}, {u"Zoë 李", u"12"}, {u"Bob", u"34"}};
    // Each contact becomes "Name:" + name + "\t, Phone Number:" + number + "\r\n", even when the
    // name is empty.
    ASSERT_TRUE(savePhoneBook(file(), contacts));
    EXPECT_EQ(readBytes(file()), utf16le(u"Name:\t, Phone Number:Carol Phone Number:56\r\n"
                                         u"Name:Zoë 李\t, Phone Number:12\r\n"
                                         u"Name:Bob\t, Phone Number:34\r\n"));
    // The first four bytes are 'N', zero, 'a', zero, so the file starts directly with text and has
    // no byte-order mark.
    EXPECT_EQ(readBytes(file()).substr(0, 4), std::string("N\0a\0", 4)) << "no byte-order mark";
    EXPECT_EQ(loadPhoneBook(file()), contacts);
    // Only the book remains in the directory, so whatever the save wrote on the way has been
    // removed or renamed into place.
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"ZunContact.dat"});

    // An empty list writes zero bytes rather than leaving the old content behind.
    ASSERT_TRUE(savePhoneBook(file(), {}));
    EXPECT_EQ(readBytes(file()), "") << "an empty book is an empty file";
}

TEST_F(PhoneBookFile, SaveKeepsThePermissionsOfTheFileItReplaces) {
    writeBytes(file(), "");
    // 0640 is set by hand so that a replacement file created with default permissions would show
    // up as different bits.
    ASSERT_EQ(::chmod(file().c_str(), 0640), 0);
    ASSERT_TRUE(savePhoneBook(file(), {{u"Ann", u"12"}}));
    struct stat after {};
    ASSERT_EQ(::stat(file().c_str(), &after), 0);
    // The 07777 mask keeps the permission, setuid, setgid and sticky bits and drops the file-type
    // bits.
    EXPECT_EQ(after.st_mode & 07777, 0640u);
}

// The size limit stands in for a disk that fills up in the middle of a save; the process ignores
// the signal so that the write just fails.
class FileSizeLimit {
public:
    // The old limit and handler are saved first. With SIGXFSZ ignored, a write past the limit
    // fails with an error instead of ending the process. Only the soft limit is lowered; the hard
    // limit is kept, so the destructor can raise the soft limit back.
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The limit and the handler are put back, so that later writes in the test run are not cut
    // short.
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
    // One such contact is 41 units, or 82 bytes, so 100 of them need 8200 bytes, far past the
    // limit of 56 + 10 = 66 bytes set below.
    const std::vector<Contact> many(100, Contact{u"Somebody", u"0123456789"});
    struct Case {
        const char* what;
        std::function<bool()> save;
    };
    const Case cases[] = {
        {"the disk fills up while writing",
         [&] {
             // The limit object lives only for the save, so the checks that follow read and list
             // the directory without the limit.
             FileSizeLimit limit(old.size() + 10);
             return savePhoneBook(file(), many);
         }},
        {"the directory is gone", [&] { return savePhoneBook(dir.path() / "gone" / "f", many); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The old bytes are rewritten before each case, so both cases start from the same file.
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

// The page ------------------------------------------------------------------------------------

struct Row {
    // Rows are compared by name and number through the defaulted equality operator.
    QString name;
    QString number;
    bool operator==(const Row&) const = default;
};

// Google Test finds this by argument lookup and prints failing rows as "{name, number}" instead of
// raw bytes.
void PrintTo(const Row& row, std::ostream* out) {
    *out << '{' << row.name.toStdString() << ", " << row.number.toStdString() << '}';
}

struct ShownBox {
    QString caption;
    QString text;
    // True when the box offers the Ok button and no other.
    bool okOnly;
};

// Runs action, answering every message box it shows; the box is closed before anything is
// checked, so that a failing check cannot leave a modal box open.
std::vector<ShownBox> answeringBoxes(const std::function<void()>& action) {
    // The timer fires only while an event loop runs, which here means inside a modal box's own
    // loop; each tick records the active box and closes it with Ok. An action that shows no box
    // returns an empty list, and the timer stops when it is destroyed at return.
    std::vector<ShownBox> shown;
    QTimer answer;
    answer.setInterval(5);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown.push_back(
                {box->windowTitle(), box->text(), box->standardButtons() == QMessageBox::Ok});
            box->done(QMessageBox::Ok);
        }
    });
    answer.start();
    action();
    return shown;
}

// As a mouse does it: the first click of a double-click is a click of its own.
void doubleClickAt(QTreeWidget* list, QPoint at) {
    // The single click comes first so that the list sees a press before the double-click.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
}

class PhoneBookPage : public ::testing::Test {
protected:
    // OnInitDialog builds the controls and loads the book; the page is sized and shown so that
    // item rectangles, and with them the click positions, are real.
    void open() {
        page.OnInitDialog();
        page.resize(400, 400);
        page.show();
    }
    // Tearing the page down and building it again reloads from the file, so the rows show what was
    // saved, not what was kept in memory.
    void reopen() {
        page.OnDestroyWindow();
        page.hide();
        open();
    }
    template <typename T>
    T* control(int id) {
        return page.findChild<T*>(QStringLiteral("control%1").arg(id));
    }
    QTreeWidget* list() { return control<QTreeWidget>(bookIds::List); }
    QLineEdit* nameBox() { return control<QLineEdit>(bookIds::Name); }
    QLineEdit* numberBox() { return control<QLineEdit>(bookIds::Number); }

    std::vector<ShownBox> add(const QString& name, const QString& number) {
        nameBox()->setText(name);
        numberBox()->setText(number);
        return answeringBoxes(
            [&] { QTest::mouseClick(control<QWidget>(bookIds::Add), Qt::LeftButton); });
    }
    void click(int id) { QTest::mouseClick(control<QWidget>(id), Qt::LeftButton); }
    std::vector<Row> rows() {
        std::vector<Row> out;
        for (int i = 0; i < list()->topLevelItemCount(); ++i) {
            out.push_back({list()->topLevelItem(i)->text(0), list()->topLevelItem(i)->text(1)});
        }
        return out;
    }
    void doubleClick(QPoint at) { doubleClickAt(list(), at); }
    QPoint rowCentre(int row) { return list()->visualItemRect(list()->topLevelItem(row)).center(); }
    std::filesystem::path file() const { return dir.path() / "ZunContact.dat"; }

    test::TempDir dir;
    std::vector<std::u16string> calls;
    // The page is declared after dir and calls, so it is built after them and destroyed before
    // them; its callbacks record their calls in order, and the directory argument fixes where the
    // book file lives.
    CZundialBook page{[this](const std::u16string& number) { calls.push_back(u"dial " + number); },
                      [this] { calls.push_back(u"close sheet"); }, dir.path()};
};

TEST_F(PhoneBookPage, ContactsAreListedAndStoredByNameWhateverTheirCase) {
    open();
    EXPECT_EQ(list()->headerItem()->text(0), "Name");
    EXPECT_EQ(list()->headerItem()->text(1), "Phone Number");
    EXPECT_EQ(list()->columnWidth(0), 100);
    EXPECT_EQ(list()->columnWidth(1), 100);

    // An empty result means the add showed no message box.
    EXPECT_TRUE(add("Bob", "222").empty());
    EXPECT_TRUE(add("Ann", "111").empty());
    // The list is sorted by name, and the file is written in the list's order.
    EXPECT_EQ(rows(), (std::vector<Row>{{"Ann", "111"}, {"Bob", "222"}}));
    EXPECT_EQ(readBytes(file()), utf16le(u"Name:Ann\t, Phone Number:111\r\n"
                                         u"Name:Bob\t, Phone Number:222\r\n"));
    EXPECT_EQ(nameBox()->text(), "");
    EXPECT_EQ(numberBox()->text(), "");

    // "alex" sorts before "Ann", so the order ignores case; by character codes, "Ann" and "Bob"
    // would come before "alex", since capitals sort first.
    EXPECT_TRUE(add("alex", "333").empty());
    EXPECT_EQ(rows(), (std::vector<Row>{{"alex", "333"}, {"Ann", "111"}, {"Bob", "222"}}));
    reopen();
    EXPECT_EQ(rows(), (std::vector<Row>{{"alex", "333"}, {"Ann", "111"}, {"Bob", "222"}}));
}

TEST_F(PhoneBookPage, AddRefusesInTheOrderOfItsChecks) {
    struct Case {
        QString name;
        QString number;
        QString text;
        QString caption;
    };
    // The checks run in this order: blank name, empty number, forbidden name characters, non-ASCII
    // digits. For example, "a:b" with an empty number gets the number message, while "a:b" with
    // "12x4" gets the name message.
    const Case cases[] = {
        {"", "", "Enter name please", "Name"},
        {"   ", "123", "Enter name please", "Name"},  // nothing would be left of it in the file
        {"a:b", "", "Enter phone number please", "Phone Number"},
        {"a,b", "123", "Can not use character ',' or ':' as a name.", "Name"},
        {"Ann:", "123", "Can not use character ',' or ':' as a name.", "Name"},
        {"Ann\nLee", "123", "Can not use character ',' or ':' as a name.", "Name"},
        {"a:b", "12x4", "Can not use character ',' or ':' as a name.", "Name"},
        {"Bob", "12x4", "Enter 0~9 digits please", "Phone Number"},
        {"Bob", "+123", "Enter 0~9 digits please", "Phone Number"},
        {"Bob", "１２", "Enter 0~9 digits please", "Phone Number"},  // full-width digits
    };
    const std::string stored = utf16le(u"Name:Zed\t, Phone Number:9\r\n");
    writeBytes(file(), stored);
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE((c.name + " / " + c.number).toStdString());
        std::vector<ShownBox> shown = add(c.name, c.number);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, c.text);
        EXPECT_EQ(shown[0].caption, c.caption);
        EXPECT_TRUE(shown[0].okOnly);
        // A refused add keeps what was typed and changes neither the list nor the file.
        EXPECT_EQ(nameBox()->text(), c.name);
        EXPECT_EQ(numberBox()->text(), c.number);
        EXPECT_EQ(rows(), (std::vector<Row>{{"Zed", "9"}}));
        EXPECT_EQ(readBytes(file()), stored);
    }
}

TEST_F(PhoneBookPage, NameIsStoredAsTypedAndComesBackTrimmed) {
    open();
    // The name is kept with its blanks, so the file has two tabs before the comma; on reload the
    // loader trims them away.
    add("  Ann Lee \t", "123");
    EXPECT_EQ(rows(), (std::vector<Row>{{"  Ann Lee \t", "123"}}));
    EXPECT_EQ(readBytes(file()), utf16le(u"Name:  Ann Lee \t\t, Phone Number:123\r\n"));
    reopen();
    EXPECT_EQ(rows(), (std::vector<Row>{{"Ann Lee", "123"}}));
}

TEST_F(PhoneBookPage, DeleteRemovesTheSelectedContactAndAlwaysRewrites) {
    // A file of another hand: the rewrite shows up as the missing end mark being added.
    writeBytes(file(), utf16le(u"Name:Ann\t, Phone Number:1\r\nName:Bob\t, Phone Number:2\r\n"
                               u"Name:Cid\t, Phone Number:3"));
    open();
    // Even with nothing selected, Delete rewrites the file, and the last line gains its missing
    // "\r\n".
    click(bookIds::Delete);
    EXPECT_EQ(rows().size(), 3u);
    const std::string allThree = utf16le(
        u"Name:Ann\t, Phone Number:1\r\n"
        u"Name:Bob\t, Phone Number:2\r\n"
        u"Name:Cid\t, Phone Number:3\r\n");
    EXPECT_EQ(readBytes(file()), allThree);
    click(bookIds::Delete);
    EXPECT_EQ(readBytes(file()), allThree) << "nothing selected: the same bytes again";

    // The click selects row 1, Bob.
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, rowCentre(1));
    click(bookIds::Delete);
    EXPECT_EQ(rows(), (std::vector<Row>{{"Ann", "1"}, {"Cid", "3"}}));
    EXPECT_EQ(readBytes(file()), utf16le(u"Name:Ann\t, Phone Number:1\r\n"
                                         u"Name:Cid\t, Phone Number:3\r\n"));
}

TEST_F(PhoneBookPage, ADamagedLineStaysAndTheLinesAfterItAreSaved) {
    writeBytes(file(), utf16le(u"Name:Bob\t, Phone Number:2\r\nName:Eve Phone Number:5\r\n"
                               u"Name:Ann\t, Phone Number:1\r\n"));
    open();
    // The damaged line comes back with an empty name, so it sorts before every named contact.
    EXPECT_EQ(rows(), (std::vector<Row>{{"", "Eve Phone Number:5"}, {"Ann", "1"}, {"Bob", "2"}}));
    add("Cid", "3");
    // Adding rewrites the damaged line in the standard form, so it and the lines after it in the
    // old file are all kept.
    EXPECT_EQ(readBytes(file()), utf16le(u"Name:\t, Phone Number:Eve Phone Number:5\r\n"
                                         u"Name:Ann\t, Phone Number:1\r\n"
                                         u"Name:Bob\t, Phone Number:2\r\n"
                                         u"Name:Cid\t, Phone Number:3\r\n"));
    reopen();
    EXPECT_EQ(rows().size(), 4u);
}

TEST_F(PhoneBookPage, AChangeThatCannotBeSavedStaysInTheListUntilThePageCloses) {
    const std::string stored = utf16le(u"Name:Ann\t, Phone Number:1\r\n");
    writeBytes(file(), stored);
    open();
    std::filesystem::remove(file());
    // With a directory at the file's path, every save fails.
    std::filesystem::create_directory(file());  // the file's place is taken: no save can land
    // The failed save shows no message, and the new contact stays in the list.
    EXPECT_TRUE(add("Bob", "2").empty()) << "no message";
    EXPECT_EQ(rows(), (std::vector<Row>{{"Ann", "1"}, {"Bob", "2"}}));
    std::filesystem::remove(file());
    writeBytes(file(), stored);
    reopen();
    // Reloading shows only what is on disk, so the unsaved contact is gone.
    EXPECT_EQ(rows(), (std::vector<Row>{{"Ann", "1"}}));
}

TEST(PhoneBookPageDefaults, TheFileIsInTheCurrentDirectoryOfTheMoment) {
    test::TempDir dir;
    std::filesystem::path before = std::filesystem::current_path();
    // No directory is given, and the page is built before the current directory changes.
    CZundialBook page([](const std::u16string&) {}, [] {});
    // The file lands in the directory that is current when Add runs, not the one current when the
    // page was built.
    std::filesystem::current_path(dir.path());
    page.OnInitDialog();
    page.findChild<QLineEdit*>("control1033")->setText("Ann");
    page.findChild<QLineEdit*>("control1034")->setText("1");
    page.onAddClicked();
    // The directory is restored before the check, so a failed check cannot leave the process in
    // the temporary directory.
    std::filesystem::current_path(before);
    EXPECT_EQ(readBytes(dir.path() / "ZunContact.dat"), utf16le(u"Name:Ann\t, Phone Number:1\r\n"));
}

TEST_F(PhoneBookPage, DoubleClickCallsTheSelectedNumberThenClosesTheSheet) {
    writeBytes(file(),
               utf16le(u"Name:Ann\t, Phone Number:111\r\nName:Bob\t, Phone Number:222\r\n"));
    open();
    doubleClick(rowCentre(1));
    // The dial comes before the close of the sheet.
    EXPECT_EQ(calls, (std::vector<std::u16string>{u"dial 222", u"close sheet"}));
}

TEST_F(PhoneBookPage, DoubleClickWithoutASelectionDoesNothing) {
    writeBytes(file(), utf16le(u"Name:Ann\t, Phone Number:111\r\n"));
    open();
    ASSERT_TRUE(list()->selectedItems().isEmpty());
    // The point lies 5 px above the viewport's bottom edge, below the only row; the assert makes
    // sure it is empty space.
    QPoint belowTheRows(rowCentre(0).x(), list()->viewport()->height() - 5);
    ASSERT_EQ(list()->itemAt(belowTheRows), nullptr);
    doubleClick(belowTheRows);
    EXPECT_TRUE(calls.empty());
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, rowCentre(0));
    ASSERT_EQ(list()->selectedItems().size(), 1);
    // The first click of the double-click lands on empty space and clears the selection, so
    // nothing is dialled even though a row was selected before.
    doubleClick(belowTheRows);
    EXPECT_TRUE(list()->selectedItems().isEmpty());
    EXPECT_TRUE(calls.empty());
}

TEST_F(PhoneBookPage, DoubleClickInTheSheetDialsAndClosesItAsCancelDoes) {
    writeBytes(file(), utf16le(u"Name:Ann\t, Phone Number:111\r\n"));
    std::vector<std::u16string> dialled;
    CPropertySheet sheet(QStringLiteral("Menu"), nullptr);
    CZundialBook book([&](const std::u16string& number) { dialled.push_back(number); },
                      [&] { sheet.reject(); }, dir.path());
    sheet.AddPage(&book);
    bool closedByTheDoubleClick = false;
    // The callback runs inside the loop of DoModal, while the sheet is shown.
    QTimer::singleShot(0, [&] {
        auto* shown = book.findChild<QTreeWidget*>(QStringLiteral("control%1").arg(bookIds::List));
        doubleClickAt(shown, shown->visualItemRect(shown->topLevelItem(0)).center());
        closedByTheDoubleClick = !sheet.isVisible();
        sheet.reject();  // in any case, so that a failure cannot leave the sheet open
    });
    EXPECT_EQ(sheet.DoModal(), QDialog::Rejected);
    EXPECT_TRUE(closedByTheDoubleClick);
    EXPECT_EQ(dialled, std::vector<std::u16string>{u"111"});
    // Once the sheet has closed, the page no longer has a parent widget.
    EXPECT_EQ(book.parentWidget(), nullptr) << "the page left with the sheet's window";
}

}  // namespace
}  // namespace zundial::pages
