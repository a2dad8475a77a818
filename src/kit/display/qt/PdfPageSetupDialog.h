// PdfPageSetupDialog: page setup for a printer that writes a PDF file. Qt's own page setup
// dialog shows such a printer but leaves it unchanged, so this one offers what a PDF page has —
// the paper size, the orientation and the margins (in millimetres) — and puts them on the
// printer when it is accepted, never otherwise. Main thread only, like every widget.
#pragma once

#include <QDialog>

class QComboBox;
class QDoubleSpinBox;
class QPrinter;
class QRadioButton;

namespace kit
{

class PdfPageSetupDialog : public QDialog
{
public:
	// `printer` must outlive the dialog.
	PdfPageSetupDialog(QPrinter* printer, QWidget* parent);

	void done(int result) override;

private:
	QPrinter* fPrinter;
	QComboBox* fPaper;
	QRadioButton* fPortrait;
	QRadioButton* fLandscape;
	QDoubleSpinBox* fMargins[4]; // left, top, right, bottom
};

} // namespace kit
