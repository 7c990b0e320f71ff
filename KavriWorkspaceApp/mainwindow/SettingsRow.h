#pragma once

#include "mainwindow/FaceButton.h"

// The bottom row of the sidebar: opens the Settings window at the tab shown last.
class SettingsRow : public FaceButton
{
    Q_OBJECT
public:
    explicit SettingsRow(QWidget *parent = nullptr);
};
