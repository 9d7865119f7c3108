// The "Phone Book" page of the option sheet: contacts added from two boxes, deleted from the
// list, and called by a double-click. The file is the only store: the list is loaded from it each
// time the page's window is made and the file is rewritten from the list after every change.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "pages/property_page.h"
#include "platform/qt/qt_dialog_fields.h"
#include "settings/phone_book_file.h"

class QTreeWidget;

namespace zundial::pages {

// Control ids of the page.
namespace bookIds {
inline constexpr int Name = 1033;
inline constexpr int Number = 1034;
inline constexpr int Add = 1031;
inline constexpr int List = 1026;
inline constexpr int Delete = 1027;
}  // namespace bookIds

class CZundialBook final : public CPropertyPage {
public:
    static constexpr int columnWidth = 100;

    // dial: the main window puts the number into its dial box and places the call.
    // closeSheet: closes the option sheet as its Cancel button does.
    // directory: where "ZunContact.dat" lives; empty means the current directory at each use.
    CZundialBook(std::function<void(const std::u16string& number)> dial,
                 std::function<void()> closeSheet, std::filesystem::path directory = {},
                 QWidget* parent = nullptr);

    // The page's window is made (each time the sheet shows the page) and goes with the sheet.
    void OnInitDialog() override;
    void OnDestroyWindow() override;

    void onAddClicked();
    void onDeleteClicked();
    void onListDoubleClicked();

    std::filesystem::path path() const { return directory_ / settings::phoneBookFileName; }
    platform::QtDialogFields& fields() { return fields_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void insertContact(const settings::Contact& contact);
    std::vector<settings::Contact> listedContacts() const;
    // A refused Add: a modal box with one OK button.
    void refuse(const char* text, const char* caption);

    std::function<void(const std::u16string&)> dial_;
    std::function<void()> closeSheet_;
    std::filesystem::path directory_;
    platform::QtDialogFields fields_;
    QTreeWidget* list_;
};

}  // namespace zundial::pages
