// QtDisplayServer's printing: the page setup and print dialogs (QPageSetupDialog, or
// PdfPageSetupDialog for a printer that is a PDF file, and QPrintDialog) on a QPrinter made from
// the kit's settings and read back into them, and print jobs painted
// onto a QPrinter — a CUPS queue, or a PDF file when the settings name one.
//
// Every completion is called exactly once: a dialog or job whose closure is dropped unrun (the
// server stops) or whose dialog is deleted without finishing reports "not confirmed" or B_ERROR,
// so a looper waiting for it is never left waiting.
#include <QImage>
#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

#include "PdfPageSetupDialog.h"
#include "QtDisplayServer.h"

namespace kit
{

namespace
{

// Calls `done` once: with the value given to Call, or with `fallback` when it goes away first.
template <typename T> class CallOnce
{
public:
	CallOnce(std::function<void(const T&)> done, T fallback)
	    : fDone(std::move(done)), fFallback(std::move(fallback))
	{
	}
	~CallOnce() { Call(fFallback); }
	CallOnce(const CallOnce&) = delete;
	CallOnce& operator=(const CallOnce&) = delete;
	void Call(const T& value)
	{
		if (!fDone)
			return;
		auto done = std::move(fDone);
		fDone = nullptr;
		done(value);
	}

private:
	std::function<void(const T&)> fDone;
	T fFallback;
};

QString ToQString(const std::string& text)
{
	return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

std::string ToString(const QString& text)
{
	QByteArray utf8 = text.toUtf8();
	return std::string(utf8.constData(), size_t(utf8.size()));
}

// Puts the settings on the printer: destination first (it decides which paper sizes exist), then
// the page, then the job's options.
void Apply(const PrintSettings& s, QPrinter* printer)
{
	if (!s.outputFile.empty()) {
		printer->setOutputFormat(QPrinter::PdfFormat);
		printer->setOutputFileName(ToQString(s.outputFile));
	} else if (!s.printer.empty()) {
		printer->setPrinterName(ToQString(s.printer));
	}
	if (s.paperWidth > 0 && s.paperHeight > 0) {
		QSizeF portrait =
		    s.landscape ? QSizeF(s.paperHeight, s.paperWidth) : QSizeF(s.paperWidth, s.paperHeight);
		QPageSize size(portrait, QPageSize::Point, QString(), QPageSize::FuzzyMatch);
		QPageLayout layout(size, s.landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
		                   QMarginsF(s.marginLeft, s.marginTop, s.marginRight, s.marginBottom),
		                   QPageLayout::Point);
		if (!printer->setPageLayout(layout)) {
			// Margins this printer cannot do: keep the paper and the orientation at least.
			printer->setPageSize(size);
			printer->setPageOrientation(layout.orientation());
		}
	}
	printer->setCopyCount(s.copies);
	printer->setCollateCopies(s.collate);
	printer->setColorMode(s.color ? QPrinter::Color : QPrinter::GrayScale);
}

PrintSettings Read(const QPrinter& printer)
{
	PrintSettings s;
	if (printer.outputFormat() == QPrinter::PdfFormat)
		s.outputFile = ToString(printer.outputFileName());
	else
		s.printer = ToString(printer.printerName());
	QPageLayout layout = printer.pageLayout();
	QRectF paper = layout.fullRect(QPageLayout::Point);
	s.paperWidth = float(paper.width());
	s.paperHeight = float(paper.height());
	s.landscape = layout.orientation() == QPageLayout::Landscape;
	QMarginsF margins = layout.margins(QPageLayout::Point);
	s.marginLeft = float(margins.left());
	s.marginTop = float(margins.top());
	s.marginRight = float(margins.right());
	s.marginBottom = float(margins.bottom());
	s.resolution = printer.resolution();
	s.copies = printer.copyCount();
	s.collate = printer.collateCopies();
	s.color = printer.colorMode() == QPrinter::Color;
	if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
		s.firstPage = printer.fromPage();
		s.lastPage = printer.toPage();
	}
	return s;
}

status_t PaintJob(const PrintJobData& job)
{
	if (job.pages.empty())
		return B_BAD_VALUE;
	QPrinter printer(QPrinter::HighResolution);
	Apply(job.settings, &printer);
	printer.setDocName(ToQString(job.name));
	// The painter's origin is the paper's corner, as the kit's page coordinates are.
	printer.setFullPage(true);
	QPainter painter;
	if (!painter.begin(&printer))
		return B_ERROR;
	// Pages are pixels at the printer's resolution already: keep them as they are.
	painter.setRenderHint(QPainter::LosslessImageRendering, true);
	double perPoint = printer.resolution() / 72.0;
	for (size_t i = 0; i < job.pages.size(); i++) {
		if (i > 0 && !printer.newPage()) {
			painter.end();
			return B_ERROR;
		}
		for (const PrintImage& image : job.pages[i].images) {
			if (image.width <= 0 || image.height <= 0 ||
			    image.bits.size() < size_t(image.bytesPerRow) * size_t(image.height))
				continue;
			QImage pixels(image.bits.data(), image.width, image.height, image.bytesPerRow,
			              QImage::Format_RGB32);
			painter.drawImage(QRectF(image.where.x * perPoint, image.where.y * perPoint,
			                         image.widthPoints * perPoint, image.heightPoints * perPoint),
			                  pixels);
		}
	}
	return painter.end() ? B_OK : B_ERROR;
}

} // namespace

void QtDisplayServer::ShowPrintDialog(const PrintDialogParams& params,
                                      std::function<void(const PrintDialogResult&)> done)
{
	auto once = std::make_shared<CallOnce<PrintDialogResult>>(std::move(done), PrintDialogResult());
	Post([this, params, once = std::move(once)] {
		auto* printer = new QPrinter(QPrinter::HighResolution);
		if (params.hasSettings)
			Apply(params.settings, printer);
		printer->setDocName(ToQString(params.jobName));
		QWidget* owner = params.owner.IsValid() ? WidgetFor(params.owner) : nullptr;
		QDialog* dialog;
		if (params.kind == kPageSetupDialog && printer->outputFormat() != QPrinter::NativeFormat)
			dialog = new PdfPageSetupDialog(printer, owner);
		else if (params.kind == kPageSetupDialog)
			dialog = new QPageSetupDialog(printer, owner);
		else
			dialog = new QPrintDialog(printer, owner);
		dialog->setAttribute(Qt::WA_DeleteOnClose, false);
		dialog->setWindowModality(owner != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
		// The printer goes with the dialog; the answer is given when the dialog finishes, or
		// when it is deleted unfinished.
		QObject::connect(dialog, &QObject::destroyed, [printer, once] {
			delete printer;
			once->Call(PrintDialogResult());
		});
		QObject::connect(dialog, &QDialog::finished, dialog, [dialog, printer, once](int result) {
			PrintDialogResult outcome;
			outcome.confirmed = result == QDialog::Accepted;
			if (outcome.confirmed)
				outcome.settings = Read(*printer);
			once->Call(outcome);
			dialog->deleteLater();
		});
		// open(), not exec(): no nested event loop on the main thread.
		dialog->open();
	});
}

void QtDisplayServer::Print(std::shared_ptr<const PrintJobData> job,
                            std::function<void(status_t)> done)
{
	auto once = std::make_shared<CallOnce<status_t>>(std::move(done), B_ERROR);
	Post([job = std::move(job), once = std::move(once)] {
		once->Call(job != nullptr ? PaintJob(*job) : B_BAD_VALUE);
	});
}

} // namespace kit
