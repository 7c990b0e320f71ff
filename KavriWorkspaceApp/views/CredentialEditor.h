#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

// The sheet in which a credential is added or replaced. It never starts with a saved
// secret in its field and never logs what is typed; Save hands the trimmed text over.
class CredentialEditor : public QDialog
{
    Q_OBJECT
public:
    struct Fields {
        QString title;
        bool secret = true;
        QString prompt;
        bool adding = true;
        // The field's starting text: always empty for a secret.
        QString initial;
    };

    explicit CredentialEditor(const Fields &fields, QWidget *parent = nullptr);

    // Whether "Save" may be pressed for the field's current text.
    static bool canSave(const QString &draft, const QString &initial);
    bool isRevealed() const { return m_reveal; }

    QLineEdit *field() const { return m_field; }
    QToolButton *revealButton() const { return m_revealButton; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *cancelButton() const { return m_cancel; }
    QLabel *heading() const { return m_heading; }
    QLabel *replaceNote() const { return m_note; }

    // Trims the field and hands it over through saved(), then closes.
    void commit();

Q_SIGNALS:
    void saved(const QString &value);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void setReveal(bool reveal);
    void refreshSave();

    Fields m_fields;
    bool m_reveal = false;
    bool m_committed = false;
    QLabel *m_heading;
    QLineEdit *m_field;
    QToolButton *m_revealButton = nullptr;
    QLabel *m_note = nullptr;
    QPushButton *m_cancel;
    QPushButton *m_save;
};
