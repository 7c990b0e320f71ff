#pragma once

#include "views/FormSection.h"

#include <QStringList>

#include <optional>

class StatusLabel;

// The failures of the catalogue and the app operations, one failed line each, selectable;
// no section at all while there is none.
class LibraryErrorSection : public FormSection
{
    Q_OBJECT
public:
    explicit LibraryErrorSection(QWidget *parent = nullptr);

    // The catalogue's failure, then (with `includeBarApps`) the companion apps' one; absent
    // texts are skipped, an empty one that is present is listed.
    static QStringList texts(const std::optional<QString> &appStoreError, const std::optional<QString> &barAppError,
                             bool includeBarApps);
    void setTexts(const QStringList &texts);
    QStringList shownTexts() const;

private:
    QList<StatusLabel *> m_lines;
};
