// The option sheet: a modal, tabbed dialog over pages that belong to the main window, with OK,
// Cancel and an Apply button that no page ever enables.
#pragma once

#include <QDialog>
#include <vector>

#include "pages/property_page.h"

class QTabWidget;

namespace zundial::pages {

class CPropertySheet final : public QDialog {
public:
    CPropertySheet(const QString& caption, QWidget* owner);
    ~CPropertySheet() override;

    // In the order of the tabs; the pages stay owned by the caller.
    void AddPage(CPropertyPage* page);
    // Shows the sheet on its first page until it is closed by OK, Cancel or its close box.
    int DoModal();

    QTabWidget* tabs() const { return tabs_; }

protected:
    void done(int result) override;

private:
    void showPage(int index);
    void detachPages();

    QTabWidget* tabs_;
    std::vector<CPropertyPage*> pages_;
    std::vector<bool> opened_;
};

}  // namespace zundial::pages
