/*
 * Fills a small form from the page layout the printer has when the dialog is constructed, and
 * turns the form back into a layout when it closes. The constructor builds the widgets and done()
 * reads them, so the widgets alone hold the choices in between. Margins pass through as
 * millimetres in both directions, in the order left, top, right, bottom.
 */
#include "PdfPageSetupDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QRadioButton>
#include <QVBoxLayout>

#include "Catalog.h"

namespace kit
{

namespace
{
QString Text(const char* utf8)
{
	return QString::fromUtf8(utf8);
}
} // namespace

PdfPageSetupDialog::PdfPageSetupDialog(QPrinter* printer, QWidget* parent)
    : QDialog(parent), fPrinter(printer)
{
	setObjectName("pdf_page_setup");
	setWindowTitle(Text(Translate("Page Setup")));
	QPageLayout layout = printer->pageLayout();

	fPaper = new QComboBox(this);
	fPaper->setObjectName("paper");
	for (int id = 0; id < int(QPageSize::LastPageSize); id++) {
		auto size = QPageSize::PageSizeId(id);
		// Custom names no dimensions, so its id alone could not be turned back into a paper size
		// in done().
		if (size != QPageSize::Custom)
			fPaper->addItem(QPageSize::name(size), id);
	}
	// findData gives -1 for a size that has no row, such as a custom one; A4 is then selected.
	int current = fPaper->findData(int(layout.pageSize().id()));
	fPaper->setCurrentIndex(current >= 0 ? current : fPaper->findData(int(QPageSize::A4)));

	// Sharing the dialog as parent makes the two buttons exclusive, so done() needs to ask only
	// fLandscape.
	fPortrait = new QRadioButton(Text(Translate("Portrait")), this);
	fPortrait->setObjectName("portrait");
	fLandscape = new QRadioButton(Text(Translate("Landscape")), this);
	fLandscape->setObjectName("landscape");
	(layout.orientation() == QPageLayout::Landscape ? fLandscape : fPortrait)->setChecked(true);
	auto* orientation = new QHBoxLayout();
	orientation->addWidget(fPortrait);
	orientation->addWidget(fLandscape);

	auto* form = new QFormLayout();
	form->addRow(Text(Translate("Paper:")), fPaper);
	form->addRow(Text(Translate("Orientation:")), orientation);
	QMarginsF margins = layout.margins(QPageLayout::Millimeter);
	const double values[4] = {margins.left(), margins.top(), margins.right(), margins.bottom()};
	const char* names[4] = {"left_margin", "top_margin", "right_margin", "bottom_margin"};
	const QString labels[4] = {
	    Text(Translate("Left margin (mm):")), Text(Translate("Top margin (mm):")),
	    Text(Translate("Right margin (mm):")), Text(Translate("Bottom margin (mm):"))};
	for (int i = 0; i < 4; i++) {
		fMargins[i] = new QDoubleSpinBox(this);
		fMargins[i]->setObjectName(names[i]);
		// Range and decimals come before the value because setValue clamps and rounds to them:
		// 12.34 shows as 12.3, and 120 as 100.
		fMargins[i]->setRange(0, 100);
		fMargins[i]->setDecimals(1);
		fMargins[i]->setValue(values[i]);
		form->addRow(labels[i], fMargins[i]);
	}

	auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
	// accept() and reject() both end in done(), where the result tells them apart.
	connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
	connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
	auto* column = new QVBoxLayout(this);
	column->addLayout(form);
	column->addWidget(buttons);
}

void PdfPageSetupDialog::done(int result)
{
	if (result == QDialog::Accepted) {
		QPageSize size(QPageSize::PageSizeId(fPaper->currentData().toInt()));
		QMarginsF margins(fMargins[0]->value(), fMargins[1]->value(), fMargins[2]->value(),
		                  fMargins[3]->value());
		QPageLayout layout(size,
		                   fLandscape->isChecked() ? QPageLayout::Landscape : QPageLayout::Portrait,
		                   margins, QPageLayout::Millimeter);
		// Margins too wide for the paper are not taken; the paper and orientation still are.
		if (!fPrinter->setPageLayout(layout)) {
			fPrinter->setPageSize(size);
			fPrinter->setPageOrientation(layout.orientation());
		}
	}
	// Runs last, so whoever is told that the dialog finished already finds the printer updated.
	QDialog::done(result);
}

} // namespace kit
