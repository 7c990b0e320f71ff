#include "hub/BarPages.h"

BarPages::BarPages(QObject *parent)
    : QObject(parent)
{
}
