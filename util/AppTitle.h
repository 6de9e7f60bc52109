#pragma once

#include <QString>

inline const QString ProductTitle = QStringLiteral("Velmorin");

/** The application title: the caption of every message box that has no caption of its own. */
QString AppTitle();
void SetAppTitleText(const QString& title);
