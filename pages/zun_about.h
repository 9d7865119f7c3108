// The "About" page: the version, and the operator's web site and mail addresses as links.
#pragma once

#include "pages/property_page.h"
#include "platform/shell.h"

namespace zundial::pages {

class CZunAbout final : public CPropertyPage {
public:
    CZunAbout(platform::Shell& shell, QWidget* parent = nullptr);

private:
    void addLink(int id, const QString& label, const QString& target);

    platform::Shell& shell_;
};

}  // namespace zundial::pages
