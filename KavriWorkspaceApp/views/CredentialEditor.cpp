/*
 * A fixed-size, window-modal dialog for adding or editing one credential value. For a secret the
 * starting text is cleared, the field echoes as a password, and a reveal button toggles between
 * masked and plain display. Save is enabled by canSave, which needs trimmed text that differs from
 * the starting text. commit emits saved once with the trimmed value and accepts the dialog.
 * showEvent restores the starting text and focus each time the dialog is shown.
 */
#include "views/CredentialEditor.h"

#include "design/DesignKit.h"
#include "design/SymbolIcons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace Spacing = DesignKit::Spacing;

namespace {
constexpr int kWidth = 440;
constexpr int kPadding = 20;
constexpr int kRevealSymbol = 16;
} // namespace

CredentialEditor::CredentialEditor(const Fields &fields, QWidget *parent)
    : QDialog(parent)
    , m_fields(fields)
    , m_heading(new QLabel(this))
    , m_field(new QLineEdit(this))
    , m_cancel(new QPushButton(QStringLiteral("Cancel"), this))
    , m_save(new QPushButton(QStringLiteral("Save"), this))
{
    // Nothing but the empty text may start a secret's field.
    if (m_fields.secret)
        m_fields.initial.clear();

    // Width is fixed and SetFixedSize below makes the height follow the content.
    setWindowModality(Qt::WindowModal);
    setFixedWidth(kWidth);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    column->setSpacing(Spacing::wide);
    column->setSizeConstraint(QLayout::SetFixedSize);

    m_heading->setTextFormat(Qt::PlainText);
    m_heading->setText((m_fields.adding ? QStringLiteral("Add ") : QStringLiteral("Edit ")) + m_fields.title);
    DesignKit::style(m_heading, DesignKit::FontRole::headline);
    setWindowTitle(m_heading->text());
    column->addWidget(m_heading);

    auto *fieldRow = new QHBoxLayout;
    fieldRow->setSpacing(Spacing::regular);
    m_field->setPlaceholderText(m_fields.prompt);
    m_field->setAccessibleName(m_fields.title);
    // Leaves room for the reveal button: 440 - 2×20 - 16 - 3×Spacing::regular.
    m_field->setMinimumWidth(kWidth - 2 * kPadding - kRevealSymbol - 3 * Spacing::regular);
    fieldRow->addWidget(m_field, 1);
    if (m_fields.secret) {
        // Hints input methods not to show, predict or capitalise the typed secret.
        m_field->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText
                                     | Qt::ImhNoAutoUppercase);
        // The reveal button exists only for secrets; setReveal relies on that.
        m_revealButton = new QToolButton(this);
        m_revealButton->setAutoRaise(true);
        m_revealButton->setIconSize(QSize(kRevealSymbol, kRevealSymbol));
        // Toggles the echo mode and gives focus back to the field so typing continues.
        connect(m_revealButton, &QToolButton::clicked, this, [this] {
            setReveal(!m_reveal);
            m_field->setFocus();
        });
        fieldRow->addWidget(m_revealButton, 0, Qt::AlignVCenter);
    }
    column->addLayout(fieldRow);

    // The note appears only when an existing secret is being replaced.
    if (m_fields.secret && !m_fields.adding) {
        m_note = new QLabel(QStringLiteral("Paste the new value; the saved one is replaced on Save."), this);
        m_note->setTextFormat(Qt::PlainText);
        m_note->setWordWrap(true);
        DesignKit::style(m_note, DesignKit::FontRole::callout, DesignKit::ColorRole::secondaryLabel);
        column->addWidget(m_note);
    }

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    column->addLayout(buttons);

    // Neither button takes Return by focus; only Save is the default. Return in the field can
    // therefore reach both the field and Save, which commit guards against.
    m_cancel->setAutoDefault(false);
    m_save->setAutoDefault(false);
    m_save->setDefault(true);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, &CredentialEditor::commit);
    // Return in the field commits whenever there is text, even an unchanged one.
    connect(m_field, &QLineEdit::returnPressed, this, [this] {
        // Unlike canSave, this lets Return commit text equal to the starting text.
        if (!m_field->text().trimmed().isEmpty())
            commit();
    });
    connect(m_field, &QLineEdit::textChanged, this, &CredentialEditor::refreshSave);

    // The echo mode is set before any text enters the field. refreshSave runs explicitly so Save's
    // state is set even if setText emits no change.
    setReveal(false);
    m_field->setText(m_fields.initial);
    refreshSave();
}

bool CredentialEditor::canSave(const QString &draft, const QString &initial)
{
    // Only the draft is trimmed: with initial "abc", the draft "  abc " trims to "abc" and is
    // refused, while an empty or blank draft is always refused.
    const QString trimmed = draft.trimmed();
    return !trimmed.isEmpty() && trimmed != initial;
}

void CredentialEditor::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Drops any text left from an earlier showing of the same dialog.
    m_field->setText(m_fields.initial);
    m_field->setFocus();
}

void CredentialEditor::setReveal(bool reveal)
{
    m_reveal = reveal;
    // A non-secret field always shows plain text and has no reveal button to update.
    if (!m_fields.secret) {
        m_field->setEchoMode(QLineEdit::Normal);
        return;
    }
    m_field->setEchoMode(reveal ? QLineEdit::Normal : QLineEdit::Password);
    m_revealButton->setIcon(SymbolIcons::icon(reveal ? u"eye.slash"_symbol : u"eye"_symbol));
    m_revealButton->setToolTip(reveal ? QStringLiteral("Hide") : QStringLiteral("Show"));
    m_revealButton->setAccessibleName((reveal ? QStringLiteral("Hide ") : QStringLiteral("Show ")) + m_fields.title);
}

void CredentialEditor::refreshSave()
{
    m_save->setEnabled(canSave(m_field->text(), m_fields.initial));
}

void CredentialEditor::commit()
{
    const QString value = m_field->text().trimmed();
    // Return may reach both the field and the default button: one commit only.
    if (m_committed || value.isEmpty())
        return;
    m_committed = true;
    Q_EMIT saved(value);
    accept();
}
