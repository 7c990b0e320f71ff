#pragma once

#include "design/DesignKit.h"
#include "views/CredentialStatus.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class CredentialEditor;
class ElidedLabel;
class QLabel;
class QMessageBox;
class QPushButton;
class QToolButton;
class SymbolView;

// Where a credential row reads and writes its value. The owner decides where it lives (for
// secrets: the secret store); the row keeps no copy.
struct CredentialBinding {
    std::function<QString()> read;
    std::function<void(const QString &)> write;

    // A value a feed keeps: its getter and setter, on the feed `find` returns (none while the
    // page is off: the row reads empty and a write goes nowhere); `after` follows every write.
    template<typename FindFeed, typename Feed, typename Value>
    static CredentialBinding ofFeed(FindFeed find, Value (Feed::*get)() const, void (Feed::*set)(const QString &),
                                    std::function<void()> after = {})
    {
        return {[find, get] {
                    const Feed *feed = find();
                    return feed ? QString((feed->*get)()) : QString();
                },
                [find, set, after](const QString &value) {
                    if (Feed *feed = find())
                        (feed->*set)(value);
                    if (after)
                        after();
                }};
    }
};

// The one row with which settings panes show and edit a credential: its name, a status
// mark, the stored value (masked when secret), and Add… or edit and remove buttons. A saved
// secret is never shown in full again.
class CredentialRow : public QWidget
{
    Q_OBJECT
public:
    struct Mark {
        QString symbol;
        DesignKit::ColorRole color;
        QString label;
    };

    CredentialRow(const QString &title, CredentialBinding value, QWidget *parent = nullptr);

    void setSecret(bool secret);
    void setPrompt(const QString &prompt);
    void setOptional(bool optional);
    void setStatus(CredentialStatus status);
    // Reads the binding again (the owner calls this when the value changed elsewhere).
    void refresh();

    QString title() const { return m_title; }
    bool isSecret() const { return m_secret; }
    bool isEmpty() const;

    // What the row shows of `value`: a secret as eight bullets, followed by its last four
    // characters when it has at least twelve (characters as a reader counts them).
    static QString masked(const QString &value, bool secret);
    static Mark mark(bool isEmpty, bool optional, CredentialStatus status);

    // The row's widgets, for the owner's layout and for tests.
    SymbolView *markView() const { return m_mark; }
    QLabel *emptyLabel() const { return m_emptyLabel; }
    ElidedLabel *valueLabel() const { return m_valueLabel; }
    QLabel *failedLabel() const { return m_failedLabel; }
    QPushButton *addButton() const { return m_addButton; }
    QToolButton *editButton() const { return m_editButton; }
    QToolButton *removeButton() const { return m_removeButton; }
    // The open editor or removal question; null while none is open.
    CredentialEditor *editor() const;
    QMessageBox *removalQuestion() const;

    void openEditor();
    void askToRemove();

Q_SIGNALS:
    // After every save and every removal, once the binding was written.
    void changed();

private:
    QString currentValue() const;

    QString m_title;
    CredentialBinding m_value;
    bool m_secret = true;
    QString m_prompt = QStringLiteral("Paste it here");
    bool m_optional = false;
    CredentialStatus m_status = CredentialStatus::unchecked;

    SymbolView *m_mark;
    QLabel *m_titleLabel;
    QLabel *m_emptyLabel;
    QWidget *m_valueLine;
    ElidedLabel *m_valueLabel;
    QLabel *m_failedLabel;
    QPushButton *m_addButton;
    QToolButton *m_editButton;
    QToolButton *m_removeButton;
    QPointer<CredentialEditor> m_editor;
    QPointer<QMessageBox> m_removal;
};
