#include "pages/zundial_book.h"

#include <QEvent>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTreeWidget>
#include <algorithm>

namespace zundial::pages {
namespace {

// Keeps the list in ascending order of names, whatever their case.
class ContactItem final : public QTreeWidgetItem {
public:
    explicit ContactItem(const settings::Contact& contact)
        : QTreeWidgetItem(QStringList{QString::fromStdU16String(contact.name),
                                      QString::fromStdU16String(contact.number)}) {}
    bool operator<(const QTreeWidgetItem& other) const override {
        return text(0).compare(other.text(0), Qt::CaseInsensitive) < 0;
    }
};

// The white space that loading trims off a name.
constexpr const char16_t* blanks = u" \t\n\v\f\r";

QString controlName(int id) {
    return QStringLiteral("control%1").arg(id);
}

bool isDigits(const std::u16string& text) {
    return std::all_of(text.begin(), text.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
}

}  // namespace

CZundialBook::CZundialBook(std::function<void(const std::u16string& number)> dial,
                           std::function<void()> closeSheet, std::filesystem::path directory,
                           QWidget* parent)
    : CPropertyPage(parent),
      dial_(std::move(dial)),
      closeSheet_(std::move(closeSheet)),
      directory_(std::move(directory)),
      list_(new QTreeWidget(this)) {
    setWindowTitle(QStringLiteral("Phone Book"));
    auto* grid = new QGridLayout(this);
    const std::pair<int, const char*> edits[] = {{bookIds::Name, "Name"},
                                                 {bookIds::Number, "Phone Number"}};
    for (int row = 0; row < 2; ++row) {
        auto* caption = new QLabel(QString::fromLatin1(edits[row].second), this);
        auto* edit = new QLineEdit(this);
        edit->setObjectName(controlName(edits[row].first));
        caption->setBuddy(edit);
        grid->addWidget(caption, row, 0);
        grid->addWidget(edit, row, 1);
        fields_.bind(edits[row].first, edit);
    }
    auto* add = new QPushButton(QStringLiteral("Add"), this);
    add->setObjectName(controlName(bookIds::Add));
    grid->addWidget(add, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Double click contact's name to make a call"), this),
                    2, 0, 1, 3);

    list_->setObjectName(controlName(bookIds::List));
    list_->setColumnCount(2);
    list_->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Phone Number")});
    list_->setColumnWidth(0, columnWidth);
    list_->setColumnWidth(1, columnWidth);
    list_->setRootIsDecorated(false);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setSortingEnabled(true);
    list_->sortByColumn(0, Qt::AscendingOrder);     // the default indicator would sort descending
    list_->header()->setSectionsClickable(false);   // the order is the file's order: by name
    list_->header()->setStretchLastSection(false);  // both columns keep their width
    list_->viewport()->installEventFilter(this);
    grid->addWidget(list_, 3, 0, 1, 2);
    auto* remove = new QPushButton(QStringLiteral("Delete"), this);
    remove->setObjectName(controlName(bookIds::Delete));
    grid->addWidget(remove, 3, 2, Qt::AlignTop);
    fields_.bind(bookIds::List, list_);

    connect(add, &QPushButton::clicked, this, [this] { onAddClicked(); });
    connect(remove, &QPushButton::clicked, this, [this] { onDeleteClicked(); });
}

void CZundialBook::OnInitDialog() {
    list_->clear();
    for (const settings::Contact& contact : settings::loadPhoneBook(path())) {
        insertContact(contact);
    }
}

void CZundialBook::OnDestroyWindow() {
    list_->clear();
    fields_.setItemText(bookIds::Name, u"");
    fields_.setItemText(bookIds::Number, u"");
}

void CZundialBook::insertContact(const settings::Contact& contact) {
    list_->addTopLevelItem(new ContactItem(contact));
}

std::vector<settings::Contact> CZundialBook::listedContacts() const {
    std::vector<settings::Contact> contacts;
    contacts.reserve(static_cast<std::size_t>(list_->topLevelItemCount()));
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = list_->topLevelItem(i);
        contacts.push_back({item->text(0).toStdU16String(), item->text(1).toStdU16String()});
    }
    return contacts;
}

void CZundialBook::refuse(const char* text, const char* caption) {
    QMessageBox box(QMessageBox::NoIcon, QString::fromLatin1(caption), QString::fromLatin1(text),
                    QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void CZundialBook::onAddClicked() {
    settings::Contact contact{fields_.itemText(bookIds::Name), fields_.itemText(bookIds::Number)};
    // A name of blanks only would come back empty from the file: it counts as no name.
    if (contact.name.find_first_not_of(blanks) == std::u16string::npos) {
        refuse("Enter name please", "Name");
        return;
    }
    if (contact.number.empty()) {
        refuse("Enter phone number please", "Phone Number");
        return;
    }
    // Line breaks would split the contact's line in the file.
    if (contact.name.find_first_of(u",:\r\n") != std::u16string::npos) {
        refuse("Can not use character ',' or ':' as a name.", "Name");
        return;
    }
    if (!isDigits(contact.number)) {
        refuse("Enter 0~9 digits please", "Phone Number");
        return;
    }
    insertContact(contact);  // as typed: the file gives it back trimmed
    fields_.setItemText(bookIds::Name, u"");
    fields_.setItemText(bookIds::Number, u"");
    // A file that cannot be written leaves the change in the list only, until the page closes.
    settings::savePhoneBook(path(), listedContacts());
}

void CZundialBook::onDeleteClicked() {
    qDeleteAll(list_->selectedItems());
    settings::savePhoneBook(path(), listedContacts());  // rewritten even when nothing was selected
}

void CZundialBook::onListDoubleClicked() {
    QList<QTreeWidgetItem*> selected = list_->selectedItems();
    if (selected.isEmpty()) {
        return;
    }
    dial_(selected.front()->text(1).toStdU16String());
    closeSheet_();
}

bool CZundialBook::eventFilter(QObject* watched, QEvent* event) {
    // The double-click acts on the selection, which the click before it has already made; the
    // event is not passed on once the sheet may have closed under it.
    if (watched == list_->viewport() && event->type() == QEvent::MouseButtonDblClick &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
        !list_->selectedItems().isEmpty()) {
        onListDoubleClicked();
        return true;
    }
    return CPropertyPage::eventFilter(watched, event);
}

}  // namespace zundial::pages
