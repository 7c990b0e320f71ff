#include "views/rows/AddressToCopyRow.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>

AddressToCopyRow::AddressToCopyRow(QWidget *parent)
    : QWidget(parent)
    , m_field(new QLineEdit)
    , m_copy(new QPushButton(QStringLiteral("Copy")))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_field->setAccessibleName(QStringLiteral("Address to open in a browser"));
    m_field->setReadOnly(true);
    m_copy->setAutoDefault(false);
    layout->addWidget(m_field, 1);
    layout->addWidget(m_copy);
    connect(m_copy, &QPushButton::clicked, this, [this] { QGuiApplication::clipboard()->setText(m_field->text()); });
}

void AddressToCopyRow::setAddress(const QUrl &address)
{
    m_field->setText(address.toString(QUrl::FullyEncoded));
}
