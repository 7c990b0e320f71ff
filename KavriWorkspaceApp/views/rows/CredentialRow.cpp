#include "views/rows/CredentialRow.h"

#include "design/DesignKit.h"
#include "design/SymbolIcons.h"
#include "design/SymbolView.h"
#include "foundation/TextCut.h"
#include "views/CredentialEditor.h"
#include "views/labels/ElidedLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace Spacing = DesignKit::Spacing;

namespace {
constexpr int kMarkWidth = 18;
constexpr int kColumnSpacing = 2;
constexpr int kMinimumGap = 12;
constexpr int kButtonSymbol = 16;
constexpr int kShownTail = 4;
constexpr int kTailFrom = 12;
const QString kBullets = QStringLiteral("••••••••");

QToolButton *symbolButton(const QString &symbol, const QString &label, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(SymbolIcons::icon(symbol));
    button->setIconSize(QSize(kButtonSymbol, kButtonSymbol));
    button->setToolTip(DesignKit::toolTip(label));
    button->setAccessibleName(label);
    return button;
}
} // namespace

CredentialRow::CredentialRow(const QString &title, CredentialBinding value, QWidget *parent)
    : QWidget(parent)
    , m_title(title)
    , m_value(std::move(value))
    , m_mark(new SymbolView(this))
    , m_titleLabel(new QLabel(title, this))
    , m_emptyLabel(new QLabel(this))
    , m_valueLine(new QWidget(this))
    , m_valueLabel(new ElidedLabel(m_valueLine))
    , m_failedLabel(new QLabel(QStringLiteral("Not accepted"), m_valueLine))
    , m_addButton(new QPushButton(QStringLiteral("Add…"), this))
    , m_editButton(symbolButton(u"pencil"_symbol, QStringLiteral("Edit ") + title, this))
    , m_removeButton(symbolButton(u"trash"_symbol, QStringLiteral("Remove ") + title, this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(Spacing::relaxed);

    m_mark->setFrame(QSize(kMarkWidth, kButtonSymbol));
    m_mark->setSymbolSize(kButtonSymbol);
    row->addWidget(m_mark, 0, Qt::AlignVCenter);

    auto *column = new QVBoxLayout;
    column->setSpacing(kColumnSpacing);
    m_titleLabel->setTextFormat(Qt::PlainText);
    column->addWidget(m_titleLabel);
    m_emptyLabel->setTextFormat(Qt::PlainText);
    column->addWidget(m_emptyLabel);
    auto *detail = new QHBoxLayout(m_valueLine);
    detail->setContentsMargins(0, 0, 0, 0);
    detail->setSpacing(Spacing::compact);
    detail->addWidget(m_valueLabel, 1, Qt::AlignVCenter);
    detail->addWidget(m_failedLabel, 0, Qt::AlignVCenter);
    m_failedLabel->setTextFormat(Qt::PlainText);
    DesignKit::style(m_valueLabel, DesignKit::FontRole::calloutMonospaced, DesignKit::ColorRole::secondaryLabel);
    DesignKit::style(m_failedLabel, DesignKit::FontRole::callout, DesignKit::ColorRole::red);
    column->addWidget(m_valueLine);
    row->addLayout(column, 1);

    row->addSpacing(kMinimumGap);
    row->addWidget(m_addButton, 0, Qt::AlignVCenter);
    row->addWidget(m_editButton, 0, Qt::AlignVCenter);
    row->addWidget(m_removeButton, 0, Qt::AlignVCenter);

    connect(m_addButton, &QPushButton::clicked, this, &CredentialRow::openEditor);
    connect(m_editButton, &QToolButton::clicked, this, &CredentialRow::openEditor);
    connect(m_removeButton, &QToolButton::clicked, this, &CredentialRow::askToRemove);
    refresh();
}

void CredentialRow::setSecret(bool secret)
{
    m_secret = secret;
    refresh();
}

void CredentialRow::setPrompt(const QString &prompt)
{
    m_prompt = prompt;
}

void CredentialRow::setOptional(bool optional)
{
    m_optional = optional;
    refresh();
}

void CredentialRow::setStatus(CredentialStatus status)
{
    m_status = status;
    refresh();
}

QString CredentialRow::currentValue() const
{
    return m_value.read ? m_value.read().trimmed() : QString();
}

bool CredentialRow::isEmpty() const
{
    return currentValue().isEmpty();
}

QString CredentialRow::masked(const QString &value, bool secret)
{
    const QString trimmed = value.trimmed();
    if (!secret)
        return trimmed;
    if (TextCut::count(trimmed) < kTailFrom)
        return kBullets;
    return kBullets + TextCut::last(trimmed, kShownTail);
}

CredentialRow::Mark CredentialRow::mark(bool isEmpty, bool optional, CredentialStatus status)
{
    using DesignKit::ColorRole;
    if (isEmpty && optional)
        return {u"circle.dashed"_symbol, ColorRole::secondaryLabel, QStringLiteral("Not set")};
    if (isEmpty)
        return {u"exclamationmark.triangle.fill"_symbol, ColorRole::red, QStringLiteral("Missing")};
    switch (status) {
    case CredentialStatus::unchecked:
        return {u"key.fill"_symbol, ColorRole::secondaryLabel, QStringLiteral("Saved")};
    case CredentialStatus::working:
        return {u"checkmark.circle.fill"_symbol, ColorRole::green, QStringLiteral("Works")};
    case CredentialStatus::failed:
        return {u"exclamationmark.triangle.fill"_symbol, ColorRole::red, QStringLiteral("Not accepted")};
    }
    return {u"key.fill"_symbol, ColorRole::secondaryLabel, QStringLiteral("Saved")};
}

void CredentialRow::refresh()
{
    const QString value = currentValue();
    const bool empty = value.isEmpty();
    const Mark m = mark(empty, m_optional, m_status);
    m_mark->setSymbol(m.symbol);
    m_mark->setColorRole(m.color);
    m_mark->setAccessibleName(m.label);

    m_emptyLabel->setVisible(empty);
    m_valueLine->setVisible(!empty);
    if (empty) {
        m_emptyLabel->setText(m_optional ? QStringLiteral("Not set") : QStringLiteral("Missing"));
        DesignKit::style(m_emptyLabel, DesignKit::FontRole::callout,
                         m_optional ? DesignKit::ColorRole::secondaryLabel : DesignKit::ColorRole::red);
        m_valueLabel->setText(QString());
    } else {
        m_valueLabel->setText(masked(value, m_secret));
    }
    m_failedLabel->setVisible(!empty && m_status == CredentialStatus::failed);

    m_addButton->setVisible(empty);
    m_editButton->setVisible(!empty);
    m_removeButton->setVisible(!empty);
}

CredentialEditor *CredentialRow::editor() const
{
    return m_editor;
}

QMessageBox *CredentialRow::removalQuestion() const
{
    return m_removal;
}

void CredentialRow::openEditor()
{
    if (m_editor)
        return;
    CredentialEditor::Fields fields;
    fields.title = m_title;
    fields.secret = m_secret;
    fields.prompt = m_prompt;
    fields.adding = isEmpty();
    fields.initial = m_secret ? QString() : currentValue();
    m_editor = new CredentialEditor(fields, this);
    m_editor->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_editor, &CredentialEditor::saved, this, [this](const QString &text) {
        if (m_value.write)
            m_value.write(text);
        refresh();
        Q_EMIT changed();
    });
    m_editor->open();
}

void CredentialRow::askToRemove()
{
    if (m_removal)
        return;
    m_removal = new QMessageBox(this);
    m_removal->setAttribute(Qt::WA_DeleteOnClose);
    m_removal->setIcon(QMessageBox::Warning);
    m_removal->setTextFormat(Qt::PlainText);
    m_removal->setText(QStringLiteral("Remove the ") + m_title.toLower() + QLatin1Char('?'));
    m_removal->setInformativeText(QStringLiteral("Quillmor forgets it on this computer. You can add it again at any time."));
    QPushButton *remove = m_removal->addButton(QStringLiteral("Remove"), QMessageBox::DestructiveRole);
    QPushButton *cancel = m_removal->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    m_removal->setDefaultButton(cancel);
    m_removal->setEscapeButton(cancel);
    connect(m_removal, &QMessageBox::buttonClicked, this, [this, remove](QAbstractButton *button) {
        if (button != remove)
            return;
        if (m_value.write)
            m_value.write(QString());
        refresh();
        Q_EMIT changed();
    });
    m_removal->open();
}
