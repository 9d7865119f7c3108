/*
 * Runs a modal tabbed dialog over pages the caller owns. DoModal puts the pages in tabs and runs
 * the dialog, and a page's OnInitDialog runs the first time its tab is shown. When the dialog
 * ends, done gives each opened page OnOK or OnCancel, then OnDestroyWindow, and takes the pages
 * back out of the tab widget so that deleting the sheet does not delete them.
 */
#include "pages/property_sheet.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace zundial::pages {

CPropertySheet::CPropertySheet(const QString& caption, QWidget* owner)
    : QDialog(owner), tabs_(new QTabWidget(this)) {
    setWindowTitle(caption);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_);
    auto* buttons = new QDialogButtonBox(
        QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, this);
    buttons->button(QDialogButtonBox::Apply)->setEnabled(false);  // no page marks itself changed
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) { showPage(index); });
}

CPropertySheet::~CPropertySheet() {
    detachPages();
}

void CPropertySheet::AddPage(CPropertyPage* page) {
    pages_.push_back(page);
}

int CPropertySheet::DoModal() {
    opened_.assign(pages_.size(), false);
    // Adding the first tab would emit currentChanged. Signals stay blocked so that showPage(0)
    // runs once, explicitly, after all tabs are in.
    QSignalBlocker quiet(tabs_);
    for (CPropertyPage* page : pages_) {
        tabs_->addTab(page, page->windowTitle());
    }
    tabs_->setCurrentIndex(0);
    quiet.unblock();
    showPage(0);
    return exec();
}

void CPropertySheet::showPage(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= pages_.size() || opened_[index]) {
        return;
    }
    // The page's window is made the first time the sheet shows it.
    opened_[index] = true;
    pages_[index]->OnInitDialog();
}

void CPropertySheet::done(int result) {
    opened_.resize(pages_.size(), false);  // closed without having been shown: no page opened
    for (std::size_t i = 0; i < pages_.size(); ++i) {
        if (opened_[i]) {
            if (result == QDialog::Accepted) {
                pages_[i]->OnOK();
            } else {
                pages_[i]->OnCancel();
            }
        }
    }
    // This is a separate pass, so every opened page has had OnOK or OnCancel before any page hears
    // that its window goes.
    for (std::size_t i = 0; i < pages_.size(); ++i) {
        if (opened_[i]) {
            pages_[i]->OnDestroyWindow();
            opened_[i] = false;
        }
    }
    QDialog::done(result);
    detachPages();
}

void CPropertySheet::detachPages() {
    // The pages belong to the main window: they leave with the sheet's window, not with it.
    QSignalBlocker quiet(tabs_);
    while (tabs_->count() > 0) {
        QWidget* page = tabs_->widget(0);
        // removeTab does not delete the page, and it leaves the page a child of the tab widget.
        // Without setParent(nullptr), deleting the sheet would delete the page too.
        tabs_->removeTab(0);
        page->hide();
        page->setParent(nullptr);
    }
}

}  // namespace zundial::pages
