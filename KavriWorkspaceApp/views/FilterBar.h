#pragma once

#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;
class QToolButton;
class SearchField;

// The one header above a list that can be narrowed: an optional "Show" menu of scopes, an
// optional search field and an optional refresh button on a 40-pixel strip with a line
// under it. It keeps no state: the page owns the scope and the search text, sets them
// with setScope/setSearchText and hears the user's changes through the signals.
class FilterBar : public QWidget
{
    Q_OBJECT
public:
    struct Options {
        // The menu's items in order (any value a QVariant holds) and how each is titled.
        QVariantList scopes;
        std::function<QString(const QVariant &)> scopeTitle = [](const QVariant &) { return QString(); };
        // The page binds a scope; without it there is no menu.
        bool scope = false;
        // The page binds a search text; without it there is no search field.
        bool search = false;
        QString searchPrompt;
        // The page offers a refresh; without it there is no refresh button.
        bool refresh = false;
        bool refreshDisabled = false;
        QString refreshHelp = QStringLiteral("Refresh (Ctrl+R)");
    };

    explicit FilterBar(Options options, QWidget *parent = nullptr);

    QVariant scope() const;
    void setScope(const QVariant &scope);
    QString searchText() const;
    void setSearchText(const QString &text);
    void setRefreshDisabled(bool disabled);
    void setRefreshHelp(const QString &help);

    // Null where the options leave the part out.
    QComboBox *scopeMenu() const { return m_scopeMenu; }
    SearchField *searchField() const { return m_searchField; }
    QToolButton *refreshButton() const { return m_refreshButton; }
    QWidget *strip() const { return m_strip; }

Q_SIGNALS:
    void scopeChanged(const QVariant &scope);
    void searchTextChanged(const QString &text);
    void refreshRequested();

private:
    Options m_options;
    QWidget *m_strip = nullptr;
    QComboBox *m_scopeMenu = nullptr;
    SearchField *m_searchField = nullptr;
    QToolButton *m_refreshButton = nullptr;
};
