#pragma once

class QWidget;

// What a document shows while its first load runs: a small busy bar, centred.
QWidget* documentProgress();
