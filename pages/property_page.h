// A page of the option sheet. The page object lives as long as the main window; its window is
// made when the sheet first shows the page (OnInitDialog) and goes when the sheet closes
// (OnDestroyWindow). OK and Cancel run for the pages opened since the sheet was shown.
#pragma once

#include <QWidget>

namespace zundial::pages {

class CPropertyPage : public QWidget {
public:
    using QWidget::QWidget;
    virtual void OnInitDialog() {}
    virtual void OnDestroyWindow() {}
    virtual void OnOK() {}
    virtual void OnCancel() {}
};

}  // namespace zundial::pages
