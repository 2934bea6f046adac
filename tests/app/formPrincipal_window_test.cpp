// The main window's controls as laid out, and the parts of its behaviour that
// need no database: the grid filled from the waybill list, the progress mark,
// the open dialog (also the real one, in the user's language).
#include "app/formPrincipal.h"
#include "app/programa.h"
#include "app/report_model.h"
#include "platform/dialogs/dialogs.h"
#include "platform/runtime/format_settings.h"
#include "tests/support/qstring_printer.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QMessageBox>
#include <QPaintEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTranslator>
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace {

class VentanaSinBase : public ::testing::Test {
protected:
    void SetUp() override {
        // The format settings are global, so they are reset here. Otherwise a test that sets the
        // decimal separator to ',' would carry it into the next one.
        rtl::FormatSettings() = rtl::TFormatSettings{};
        // Message dialogs are recorded rather than shown. Tests then require `dialogos` to be
        // empty to prove that no error was raised.
        vcl::setMessageHandler([this](const vcl::DialogRequest& r) { dialogos.push_back(r); });
        // As CreateForm does before it builds the window.
        ASSERT_TRUE(TfrmPrincipal::cargoFuenteDelFormulario()) << "no " << TfrmPrincipal::archivoTahoma.toStdString();
    }
    // Both handlers are cleared so that a later test never calls a lambda that captured this
    // fixture's `this`; the format settings go back to their defaults for the same reason.
    void TearDown() override {
        vcl::setMessageHandler({});
        vcl::setOpenFileHandler({});
        rtl::FormatSettings() = rtl::TFormatSettings{};
    }
    // Fills the waybill list with `n` waybills numbered from 1 and shows them.
    void llenar(TfrmPrincipal& w, int n, const QStringList& numeros = {}) {
        // The list is replaced, not appended to, so each call starts from nothing. The
        // grid-columns test calls it once per column and always gets exactly one row.
        w.conocimientos = std::make_unique<TConocimientos>();
        for (int i = 0; i < n; ++i) {
            TConocimiento& c = w.conocimientos->add();
            // Numbers come from `numeros` where one is given, otherwise "G1", "G2", and so on. For
            // example, n=3 with numeros={"X"} gives X, G2, G3.
            c.numero = i < numeros.size() ? numeros[i] : QStringLiteral("G%1").arg(i + 1);
            c.master = QStringLiteral("M%1").arg(i + 1);
            c.consignatario = QStringLiteral("CLIENTE %1").arg(i + 1);
            // Weight 10+i and packages i give each row distinct figures; row 0 has 0 packages.
            c.peso = 10 + i;
            c.bultos = i;
        }
        // The grid is filled from the list only by this call; until then it shows nothing.
        w.listoConocimientos();
    }
    std::vector<vcl::DialogRequest> dialogos;
};

// Each control must have the expected parent and exactly the form's rectangle. Labels are the
// exception: only their top-left corner is fixed, since they may grow to fit their caption.
TEST_F(VentanaSinBase, ControlsStandWhereTheFormPutsThem) {
    TfrmPrincipal w({QStringLiteral("importaguias")});
    struct Caso {
        const char* nombre;
        QWidget* control;
        QWidget* padre;
        QRect rect;
        bool etiqueta = false;  // sized to its caption, never smaller
    };
    const Caso casos[] = {
        {"Panel1", w.Panel1, &w, {0, 0, 609, 65}},
        {"Label2", w.Label2, w.Panel1, {21, 13, 40, 13}, true},
        {"txtArchivo", w.txtArchivo, w.Panel1, {71, 10, 394, 21}},
        {"SpeedButton1", w.SpeedButton1, w.Panel1, {471, 9, 23, 22}},
        {"Label1", w.Label1, w.Panel1, {21, 40, 27, 13}, true},
        {"cmbTipo", w.cmbTipo, w.Panel1, {71, 37, 107, 21}},
        {"Label3", w.Label3, w.Panel1, {191, 40, 49, 13}, true},
        {"cmbManifiesto", w.cmbManifiesto, w.Panel1, {246, 37, 219, 21}},
        {"btnProcesar", w.btnProcesar, w.Panel1, {510, 10, 88, 48}},
        {"lista", w.lista, &w, {0, 65, 609, 247}},
        {"panel inferior", w.panelInferior, &w, {0, 312, 609, 48}},
        {"btnGuardar", w.btnGuardar, w.panelInferior, {510, 6, 88, 35}},
    };
    // A label passes if it is at least the form's size and at least as wide as its caption in its
    // own font. For example, Label2 must be at least 40 wide and also wide enough for "Archivo:".
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        ASSERT_NE(c.control, nullptr);
        EXPECT_EQ(c.control->parentWidget(), c.padre);
        if (!c.etiqueta) {
            EXPECT_EQ(c.control->geometry(), c.rect);
            continue;
        }
        EXPECT_EQ(c.control->pos(), c.rect.topLeft());
        EXPECT_GE(c.control->width(), c.rect.width());
        EXPECT_GE(c.control->height(), c.rect.height());
        // The static_cast holds because only the three labels are marked `etiqueta`.
        const auto* etiqueta = static_cast<QLabel*>(c.control);
        EXPECT_GE(c.control->width(), etiqueta->fontMetrics().horizontalAdvance(etiqueta->text()));
    }
    // Minimum, maximum and current size are all 609x360, so the window cannot be resized. The
    // height adds up from Panel1 (65), lista (247) and the lower panel (48).
    EXPECT_EQ(w.size(), QSize(609, 360));
    EXPECT_EQ(w.minimumSize(), QSize(609, 360));
    EXPECT_EQ(w.maximumSize(), QSize(609, 360));
    // The window offers minimize and the system menu but no maximize, which matches the fixed
    // size.
    const Qt::WindowFlags flags = w.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowSystemMenuHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("importaguias"));
    // Centred on the screen.
    const QScreen* pantalla = QGuiApplication::primaryScreen();
    ASSERT_NE(pantalla, nullptr);
    // The window's centre is compared with the screen's available area. A Manhattan distance of up
    // to 2 allows for halving odd differences, e.g. one pixel in each direction.
    const QPoint desvio = w.geometry().center() - pantalla->availableGeometry().center();
    EXPECT_LE(desvio.manhattanLength(), 2) << desvio.x() << "," << desvio.y();
}

// No label of Panel1 runs under the control after it on its line, and each
// shows its whole caption.
void ningunaEtiquetaSeMete(TfrmPrincipal& w) {
    // Each label is paired with the control to its right on the same line of Panel1.
    const std::pair<QLabel*, QWidget*> pares[] = {
        {w.Label2, w.txtArchivo}, {w.Label1, w.cmbTipo}, {w.Label3, w.cmbManifiesto}};
    for (const auto& [etiqueta, siguiente] : pares) {
        SCOPED_TRACE(etiqueta->text().toStdString());
        // Rectangles that do not intersect mean the label ends before the control begins. The
        // message prints both edges to show the overlap.
        EXPECT_FALSE(etiqueta->geometry().intersects(siguiente->geometry()))
            << etiqueta->geometry().right() << " >= " << siguiente->geometry().left();
        // A width at least the caption's advance means the caption is not clipped.
        EXPECT_GE(etiqueta->width(), etiqueta->fontMetrics().horizontalAdvance(etiqueta->text()));
    }
}

// The window is shown so fonts resolve on a real window. QFontInfo reports the font actually
// matched, not the one requested, so the family check proves that the loaded Tahoma is used.
TEST_F(VentanaSinBase, TheFormsFontIsTahomaAndKeepsTheFormsSizes) {
    TfrmPrincipal w({QStringLiteral("importaguias")});
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // The window itself and a sample of children must all resolve to Tahoma at 11 pixels, i.e. the
    // font is inherited throughout.
    for (QWidget* control : std::initializer_list<QWidget*>{&w, w.Label3, w.txtArchivo, w.cmbManifiesto, w.lista}) {
        SCOPED_TRACE(control->metaObject()->className());
        const QFontInfo fuente(control->font());
        EXPECT_EQ(fuente.family(), QStringLiteral("Tahoma"));
        EXPECT_EQ(fuente.pixelSize(), 11);
    }
    // The labels keep the form's sizes, give or take the pixel or two by which
    // the text engine's rounding of the advances differs from the platform's;
    // the controls stand exactly where the form puts them (above).
    const std::pair<QLabel*, QRect> etiquetas[] = {{w.Label2, QRect(21, 13, 40, 13)},
                                                   {w.Label1, QRect(21, 40, 27, 13)},
                                                   {w.Label3, QRect(191, 40, 49, 13)}};
    // A label's width may exceed the form's by at most 2 pixels. Its position and height must
    // match exactly.
    for (const auto& [etiqueta, forma] : etiquetas) {
        SCOPED_TRACE(etiqueta->text().toStdString());
        EXPECT_EQ(etiqueta->pos(), forma.topLeft());
        EXPECT_EQ(etiqueta->height(), forma.height());
        EXPECT_GE(etiqueta->width(), forma.width());
        EXPECT_LE(etiqueta->width(), forma.width() + 2);
    }
    // The edit and the combos are not resized for the labels when Tahoma is present.
    EXPECT_EQ(w.txtArchivo->geometry(), QRect(71, 10, 394, 21));
    EXPECT_EQ(w.cmbTipo->geometry(), QRect(71, 37, 107, 21));
    EXPECT_EQ(w.cmbManifiesto->geometry(), QRect(246, 37, 219, 21));
    ningunaEtiquetaSeMete(w);
}

// No Tahoma at all: the labels take another font's sizes.
class VentanaSinTahoma : public VentanaSinBase {
protected:
    // Removing all application fonts also drops the Tahoma loaded by the base SetUp, so the form
    // falls back to another family. A system-wide Tahoma would defeat that, hence the skip.
    void SetUp() override {
        VentanaSinBase::SetUp();
        QFontDatabase::removeAllApplicationFonts();
        if (QFontDatabase::hasFamily(QStringLiteral("Tahoma"))) GTEST_SKIP() << "the system has a Tahoma of its own";
    }
};

TEST_F(VentanaSinTahoma, NoLabelRunsUnderTheControlAfterIt) {
    TfrmPrincipal w({QStringLiteral("importaguias")});
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    ASSERT_NE(QFontInfo(w.font()).family(), QStringLiteral("Tahoma"));
    // The case arises: "Manifiesto" needs more than the form gives it.
    ASSERT_GT(w.Label3->fontMetrics().horizontalAdvance(w.Label3->text()), 246 - 191);
    ningunaEtiquetaSeMete(w);
    // The controls made room from the left; their right edges and the rest stay.
    EXPECT_EQ(w.txtArchivo->geometry().right(), 71 + 394 - 1);
    EXPECT_EQ(w.cmbTipo->geometry().right(), 71 + 107 - 1);
    EXPECT_EQ(w.cmbManifiesto->geometry().right(), 246 + 219 - 1);
    EXPECT_EQ(w.cmbManifiesto->geometry().top(), 37);
    // Controls not preceded by a label keep the form's rectangles exactly.
    EXPECT_EQ(w.SpeedButton1->geometry(), QRect(471, 9, 23, 22));
    EXPECT_EQ(w.btnProcesar->geometry(), QRect(510, 10, 88, 48));
}

// Checks the state of a freshly built window: captions, combo items, enabled states and icons, all
// before any reading.
TEST_F(VentanaSinBase, CaptionsItemsAndStatesAtStart) {
    TfrmPrincipal w({QStringLiteral("importaguias")});
    EXPECT_EQ(w.Label2->text(), QStringLiteral("Archivo:"));
    EXPECT_EQ(w.Label1->text(), QStringLiteral("Tipo: "));
    EXPECT_EQ(w.Label3->text(), QStringLiteral("Manifiesto"));
    EXPECT_EQ(w.SpeedButton1->text(), QStringLiteral("..."));
    EXPECT_EQ(w.btnProcesar->text(), QStringLiteral("Procesar"));
    EXPECT_EQ(w.btnGuardar->text(), QStringLiteral("Guardar"));
    EXPECT_TRUE(w.txtArchivo->isReadOnly());
    EXPECT_TRUE(w.txtArchivo->text().isEmpty());
    EXPECT_FALSE(w.cmbTipo->isEditable());
    EXPECT_FALSE(w.cmbManifiesto->isEditable());
    // The type combo has exactly two fixed items, with the first selected. The manifest combo
    // starts empty.
    ASSERT_EQ(w.cmbTipo->count(), 2);
    EXPECT_EQ(w.cmbTipo->itemText(0), QStringLiteral("INGRESO"));
    EXPECT_EQ(w.cmbTipo->itemText(1), QStringLiteral("EGRESO"));
    EXPECT_EQ(w.cmbTipo->currentIndex(), 0);
    EXPECT_EQ(w.cmbManifiesto->count(), 0);
    EXPECT_TRUE(w.btnProcesar->isEnabled());
    // "Guardar" stays disabled until a list has been shown in the grid.
    EXPECT_FALSE(w.btnGuardar->isEnabled());
    // The three tool buttons take no focus, which keeps them out of the Tab order tested below.
    for (QToolButton* b : {w.SpeedButton1, w.btnProcesar, w.btnGuardar}) {
        SCOPED_TRACE(b->text().toStdString());
        EXPECT_EQ(b->focusPolicy(), Qt::NoFocus);
    }
    for (QToolButton* b : {w.btnProcesar, w.btnGuardar}) {
        SCOPED_TRACE(b->text().toStdString());
        // Each icon must yield a real 16x16 pixmap when asked for that size.
        const QPixmap p = b->icon().pixmap(16, 16);
        ASSERT_FALSE(p.isNull());
        EXPECT_EQ(p.size(), QSize(16, 16));
    }
    // The filter is kept as "description|patterns". The real-dialog test expects only the
    // description to appear in the dialog, once.
    EXPECT_EQ(TfrmPrincipal::filtroAbrir, QStringLiteral("Excel Files (*.xls, *.xlsx)|*.xls;*.xlsx"));
}

TEST_F(VentanaSinBase, GridIsAReadOnlyRowSelectingReport) {
    TfrmPrincipal w({QStringLiteral("importaguias")});
    EXPECT_TRUE(w.lista->showGrid());
    EXPECT_EQ(w.lista->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(w.lista->editTriggers(), QAbstractItemView::NoEditTriggers);
    // Passes as long as the vertical header is hidden or not visible, so no row numbers show.
    EXPECT_FALSE(w.lista->verticalHeader()->isVisible() && !w.lista->verticalHeader()->isHidden());
    EXPECT_EQ(w.filas->rowCount(), 0);
    struct Columna {
        const char* titulo;
        int ancho;
        Qt::Alignment alineacion;
    };
    const Columna columnas[] = {{"Conocimiento", 100, Qt::AlignLeft},
                                {"Master", 100, Qt::AlignLeft},
                                {"Consignatario", 220, Qt::AlignLeft},
                                {"Peso", 80, Qt::AlignRight},
                                {"Bultos", 80, Qt::AlignRight}};
    ASSERT_EQ(w.filas->columnCount(), 5);
    // For each column: its title, its width in pixels, and its horizontal alignment. Text columns
    // are left-aligned and the two numeric ones right-aligned.
    for (int c = 0; c < 5; ++c) {
        SCOPED_TRACE(columnas[c].titulo);
        EXPECT_EQ(w.filas->headerData(c, Qt::Horizontal).toString(), QString::fromUtf8(columnas[c].titulo));
        EXPECT_EQ(w.lista->horizontalHeader()->sectionSize(c), columnas[c].ancho);
        // Alignment and flags are per cell, so a row is needed. Refilling inside the loop is
        // harmless because llenar replaces the list with one row each time.
        llenar(w, 1);
        const auto alineacion =
            Qt::Alignment(w.filas->data(w.filas->index(0, c), Qt::TextAlignmentRole).toInt());
        // Vertical alignment bits are masked off so only the horizontal part is compared.
        EXPECT_EQ(alineacion & Qt::AlignHorizontal_Mask, columnas[c].alineacion);
        EXPECT_FALSE(w.filas->flags(w.filas->index(0, c)).testFlag(Qt::ItemIsEditable));
    }
}

// Starting from the grid, Tab goes to txtArchivo, cmbManifiesto, cmbTipo and back to the grid. The
// manifest combo comes before the type combo even though it stands to the right.
TEST_F(VentanaSinBase, FocusGoesFromTheGridThroughThePanelInTabOrder) {
    TfrmPrincipal w({QStringLiteral("importaguias")});
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // The window is activated so that focus changes and key events reach its widgets.
    w.activateWindow();
    w.lista->setFocus();
    const std::vector<QWidget*> esperado = {w.txtArchivo, w.cmbManifiesto, w.cmbTipo, w.lista};
    for (QWidget* siguiente : esperado) {
        SCOPED_TRACE(siguiente->metaObject()->className());
        // Each Tab is sent to whichever widget holds focus at that moment, following the chain one
        // step at a time.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), siguiente);
    }
}

TEST_F(VentanaSinBase, GridShowsTheWaybillsInListOrderWithTheLocalesDecimalSeparator) {
    TfrmPrincipal w({QStringLiteral("importaguias")});
    // The separator is changed after the window is built but before the grid is filled. This shows
    // that the grid reads the separator when it fills, not when it is constructed.
    rtl::FormatSettings().DecimalSeparator = u',';
    w.conocimientos = std::make_unique<TConocimientos>();
    TConocimiento& a = w.conocimientos->add();
    a.numero = QStringLiteral("HAWB1");
    a.master = QStringLiteral("MAWB");
    a.consignatario = QStringLiteral("SEñOR PéREZ");
    a.peso = 12.5;
    a.volumen = 7.25;
    a.bultos = 3;
    TConocimiento& b = w.conocimientos->add();
    b.numero = QStringLiteral("HAWB2");
    // One third must show as "0,333333333333333" (15 significant digits) and 12.5 as "12,5" with
    // no trailing zeros. The `volumen` set above has no column of its own.
    b.peso = 1.0 / 3.0;
    b.bultos = 0;
    w.listoConocimientos();
    ASSERT_EQ(w.filas->rowCount(), 2);
    const QStringList fila0 = {QStringLiteral("HAWB1"), QStringLiteral("MAWB"), QStringLiteral("SEñOR PéREZ"),
                               QStringLiteral("12,5"), QStringLiteral("3")};
    // The second waybill never gets a master or consignee, so those cells are empty strings.
    const QStringList fila1 = {QStringLiteral("HAWB2"), QString(), QString(), QStringLiteral("0,333333333333333"),
                               QStringLiteral("0")};
    for (int c = 0; c < 5; ++c) {
        EXPECT_EQ(w.filas->text(0, c), fila0[c]) << c;
        EXPECT_EQ(w.filas->text(1, c), fila1[c]) << c;
    }
    EXPECT_TRUE(w.btnGuardar->isEnabled());

    // An empty reading empties the grid but never disables "Guardar" itself.
    w.conocimientos->Clear();
    // Filling from an empty list clears the rows. The button is left as it was.
    w.listoConocimientos();
    EXPECT_EQ(w.filas->rowCount(), 0);
    EXPECT_TRUE(w.btnGuardar->isEnabled());
}

// 500 rows must arrive in bulk, with no per-row insertion signals and at most the two resets noted
// below.
TEST_F(VentanaSinBase, GridRedrawsOnceForTheWholeList) {
    TfrmPrincipal w({QStringLiteral("importaguias")});
    int reinicios = 0, insertadas = 0;
    QObject::connect(w.filas, &QAbstractItemModel::modelReset, [&] { ++reinicios; });
    QObject::connect(w.filas, &QAbstractItemModel::rowsInserted, [&] { ++insertadas; });
    llenar(w, 500);
    EXPECT_EQ(w.filas->rowCount(), 500);
    EXPECT_EQ(insertadas, 0);
    EXPECT_LE(reinicios, 2);  // the clearing, then the filling
}

// Counts the paints of the grid and records the focused row at each.
class Pintadas : public QObject {
public:
    // The filter is installed on the viewport because the table paints its cells there, not on the
    // view itself.
    explicit Pintadas(QTableView* v) : vista(v) { v->viewport()->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override {
        // The current row is recorded at every paint. Returning false lets the paint go ahead
        // normally.
        if (e->type() == QEvent::Paint) filasMarcadas.push_back(vista->currentIndex().row());
        return false;
    }
    QTableView* vista;
    std::vector<int> filasMarcadas;
};

// muestroItem must move the current index to the row with the given number without touching the
// selection. It must also scroll that row into view and paint before it returns.
TEST_F(VentanaSinBase, ProgressMarkFocusesWithoutSelectingScrollsAndPaintsAtOnce) {
    TfrmPrincipal w({QStringLiteral("importaguias")});
    QStringList numeros;
    for (int i = 0; i < 60; ++i) numeros << QStringLiteral("G%1").arg(i + 1);
    // Row 40 also carries "G5", so the case below checks that the first match (row 4) wins.
    numeros[40] = QStringLiteral("G5");  // a second waybill with the number of row 4
    llenar(w, 60, numeros);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // The selection is set to row 2 beforehand; every call must leave it there.
    w.lista->selectRow(2);
    // Pending paints are flushed before Pintadas is installed, so only paints caused by
    // muestroItem are counted.
    QCoreApplication::processEvents();
    Pintadas pintadas(w.lista);

    struct Caso {
        const char* nombre;
        QString numero;
        int fila;
    };
    // A number that matches no row leaves the mark on the last row, 59 here.
    const Caso casos[] = {
        {"first row", QStringLiteral("G1"), 0},
        {"a row far below is scrolled into view", QStringLiteral("G50"), 49},
        {"the first of two rows with one number", QStringLiteral("G5"), 4},
        {"no row with that number marks the last", QStringLiteral("NOEXISTE"), 59},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // The paint count is taken before the call so the check can tell that a paint happened
        // inside it.
        const size_t antes = pintadas.filasMarcadas.size();
        w.muestroItem(c.numero);
        EXPECT_EQ(w.lista->currentIndex().row(), c.fila);
        const QModelIndexList elegidas = w.lista->selectionModel()->selectedRows();
        ASSERT_EQ(elegidas.size(), 1);
        EXPECT_EQ(elegidas[0].row(), 2);  // the selection is left alone
        const QRect celda = w.lista->visualRect(w.filas->index(c.fila, 0));
        // The marked row's first cell must overlap the viewport, i.e. the view scrolled to it when
        // needed.
        EXPECT_TRUE(celda.intersects(w.lista->viewport()->rect()));
        // Painted inside the call, with the new mark.
        ASSERT_GT(pintadas.filasMarcadas.size(), antes);
        EXPECT_EQ(pintadas.filasMarcadas.back(), c.fila);
    }
}

// What the window shows (its backing store as last painted), not a fresh rendering.
QImage enPantalla(QWidget& w) { return w.screen()->grabWindow(w.winId()).toImage(); }

// Compares two images pixel by pixel over r, right and bottom edges included, and stops at the
// first difference. Both images must cover r.
bool difieren(const QImage& a, const QImage& b, const QRect& r) {
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) return true;
    return false;
}

TEST_F(VentanaSinBase, ProgressMarkFramesEveryColumnOfTheRow) {
    TfrmPrincipal w({QStringLiteral("importaguias")});
    llenar(w, 6);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.activateWindow();
    // The window must be active and the grid focused before the mark moves; the check below stops
    // the test otherwise.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    w.lista->setFocus();
    QCoreApplication::processEvents();
    ASSERT_TRUE(w.lista->hasFocus());

    w.muestroItem(QStringLiteral("G2"));
    // The window is grabbed right after each call, with no event processing in between, so only
    // what muestroItem painted itself can differ.
    const QImage enLaSegunda = enPantalla(w);
    w.muestroItem(QStringLiteral("G5"));
    const QImage enLaQuinta = enPantalla(w);
    ASSERT_EQ(enLaSegunda.size(), enLaQuinta.size());
    // The mark comes to every cell of the fifth row and leaves every cell of
    // the second, as painted within the calls.
    const QPoint origen = w.lista->viewport()->mapTo(&w, QPoint(0, 0));
    // Zero-based rows 1 and 4 hold G2 and G5. Every cell of both must change between the two
    // grabs.
    for (const int fila : {1, 4}) {
        for (int c = 0; c < w.filas->columnCount(); ++c) {
            SCOPED_TRACE(testing::Message() << "row " << fila << ", column " << c);
            const QRect celda = w.lista->visualRect(w.filas->index(fila, c)).translated(origen);
            EXPECT_TRUE(difieren(enLaSegunda, enLaQuinta, celda));
        }
    }
    // A row the mark never reached is painted the same.
    const QRect otra = w.lista->visualRect(w.filas->index(2, 3)).translated(origen);
    EXPECT_FALSE(difieren(enLaSegunda, enLaQuinta, otra));
    // Marking twice must still leave nothing selected.
    EXPECT_TRUE(w.lista->selectionModel()->selectedIndexes().isEmpty());
}

// A row already partly visible must not make the grid scroll when it is marked.
TEST_F(VentanaSinBase, ProgressMarkLeavesAPartlyVisibleRowWhereItIs) {
    TfrmPrincipal w({QStringLiteral("importaguias")});
    llenar(w, 60);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const QRect vista = w.lista->viewport()->rect();
    int parcial = -1;
    // Keeps the last row whose top is inside the viewport but whose bottom lies below it. If no
    // row is cut that way, the test fails below.
    for (int r = 0; r < 60; ++r) {
        const QRect celda = w.lista->visualRect(w.filas->index(r, 0));
        if (celda.top() <= vista.bottom() && celda.bottom() > vista.bottom()) parcial = r;
    }
    ASSERT_GE(parcial, 0) << "no row is cut by the bottom edge";
    const int desplazamiento = w.lista->verticalScrollBar()->value();
    // llenar numbers rows from 1, so row r carries "G(r+1)".
    w.muestroItem(QStringLiteral("G%1").arg(parcial + 1));
    EXPECT_EQ(w.lista->currentIndex().row(), parcial);
    EXPECT_EQ(w.lista->verticalScrollBar()->value(), desplazamiento);
}

// With no rows, there is nothing to mark and the current index stays invalid.
TEST_F(VentanaSinBase, ProgressMarkOnAnEmptyGridDoesNothing) {
    TfrmPrincipal w({QStringLiteral("importaguias")});
    w.muestroItem(QStringLiteral("G1"));
    EXPECT_FALSE(w.lista->currentIndex().isValid());
}

TEST_F(VentanaSinBase, OpenDialogSetsTheChosenNameAndCancelKeepsIt) {
    TfrmPrincipal w({QStringLiteral("importaguias")});
    // The handler answers two names and then an empty string, which stands for cancelling.
    std::vector<QString> respuestas = {QStringLiteral("/tmp/uno.xlsx"), QStringLiteral("/tmp/dos.xls"), QString()};
    size_t i = 0;
    QString filtroVisto;
    vcl::setOpenFileHandler([&](const QString& filtro) {
        filtroVisto = filtro;
        // at() throws if the dialog is asked for more than three times.
        return respuestas.at(i++);
    });
    QTest::mouseClick(w.SpeedButton1, Qt::LeftButton);
    EXPECT_EQ(w.txtArchivo->text(), QStringLiteral("/tmp/uno.xlsx"));
    EXPECT_EQ(filtroVisto, TfrmPrincipal::filtroAbrir);
    QTest::mouseClick(w.SpeedButton1, Qt::LeftButton);
    EXPECT_EQ(w.txtArchivo->text(), QStringLiteral("/tmp/dos.xls"));
    // An empty answer leaves the previous name in place.
    QTest::mouseClick(w.SpeedButton1, Qt::LeftButton);  // cancelled
    EXPECT_EQ(w.txtArchivo->text(), QStringLiteral("/tmp/dos.xls"));
    // Choosing files raised no message dialog.
    EXPECT_TRUE(dialogos.empty());
}

// The real open dialog and message box, with Qt's translations loaded by the
// program's own start-up. They open in a folder of their own (the current
// directory while the suite runs), and what the dialog remembers goes to a
// settings directory of their own, never the machine's.
// A caption without its mnemonic mark ("File &name:").
QString sinAtajo(QString texto) { return texto.remove(u'&'); }

// Suite that opens the real dialogs inside a temporary folder, with the configuration directory
// redirected there too. The suite setup and teardown save and restore the process-wide state they
// change.
class DialogosReales : public VentanaSinBase {
protected:
    // The folder gets two empty workbooks and a text file, which the filter must leave out. It
    // becomes the current directory, and XDG_CONFIG_HOME is pointed at its "config" subfolder.
    static void SetUpTestSuite() {
        carpeta = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(carpeta->isValid());
        for (const char* nombre : {"libro.xlsx", "viejo.xls", "notas.txt"}) {
            QFile f(carpeta->filePath(QString::fromLatin1(nombre)));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        directorioAnterior = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(carpeta->path()));
        // The optional tells apart an unset variable and one set to an empty value, so teardown
        // restores exactly what was there.
        configAnterior = qEnvironmentVariableIsSet("XDG_CONFIG_HOME")
                             ? std::optional<QByteArray>(qgetenv("XDG_CONFIG_HOME"))
                             : std::nullopt;
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(carpeta->filePath(QStringLiteral("config"))));
        // The result of the program's own loading is kept for the first test, which compares it
        // with the user's language.
        traducido = cargoTraduccionesDeQt();
    }
    // The current directory and the variable are restored before the folder is deleted, so neither
    // still points into it once it is gone.
    static void TearDownTestSuite() {
        QDir::setCurrent(directorioAnterior);
        if (configAnterior)
            qputenv("XDG_CONFIG_HOME", *configAnterior);
        else
            qunsetenv("XDG_CONFIG_HOME");
        carpeta.reset();
    }
    void SetUp() override {
        VentanaSinBase::SetUp();
        // The recording handler is removed so that MessageDlgError shows a real message box.
        vcl::setMessageHandler({});
        const QLocale::Language idioma = QLocale().language();
        // Only C and Spanish captions are known, so other languages skip. `espanol` then selects
        // the expected captions.
        if (idioma != QLocale::C && idioma != QLocale::Spanish)
            GTEST_SKIP() << "captions known under C and Spanish only, not " << QLocale().name().toStdString();
        espanol = idioma == QLocale::Spanish;
    }
    // Runs `mientras` on the modal widget of type T as soon as it shows, while
    // `abrir` (which shows it and waits for it to close) runs; `mientras`
    // must close it. Returns whether it showed.
    template <typename T>
    static bool conDialogo(const std::function<void()>& abrir, const std::function<void(T&)>& mientras) {
        // A 10 ms timer polls for the modal widget from inside the dialog's own event loop, which
        // abrir enters and blocks in.
        bool visto = false;
        QTimer vigia;
        vigia.setInterval(10);
        QObject::connect(&vigia, &QTimer::timeout, [&] {
            auto* dialogo = qobject_cast<T*>(QApplication::activeModalWidget());
            // A modal widget of another type, or one not yet visible, is ignored and polling
            // continues.
            if (dialogo == nullptr || !dialogo->isVisible()) return;
            // The timer stops before `mientras` runs, so `mientras` runs once even if it spins the
            // event loop itself.
            vigia.stop();
            visto = true;
            mientras(*dialogo);
        });
        vigia.start();
        // abrir returns only when the dialog closes. If no dialog of type T showed, `visto` is
        // still false.
        abrir();
        vigia.stop();
        return visto;
    }

    // Static because the folder and the saved environment live for the whole suite, not one test.
    inline static std::unique_ptr<QTemporaryDir> carpeta;
    inline static QString directorioAnterior;
    inline static std::optional<QByteArray> configAnterior;
    inline static bool traducido = false;
    bool espanol = false;
};

TEST_F(DialogosReales, QtsTranslationsAreLoadedForSpanishOnlyAndOnce) {
    EXPECT_EQ(traducido, espanol);
    // A second call installs nothing more.
    EXPECT_EQ(cargoTraduccionesDeQt(), espanol);
    // The application holds exactly one QTranslator under Spanish and none under C. This shows
    // that the second call above installed nothing extra.
    EXPECT_EQ(QCoreApplication::instance()->findChildren<QTranslator*>().size(), espanol ? 1 : 0);
}

TEST_F(DialogosReales, OpenDialogSpeaksTheUsersLanguageAndShowsTheFilterOnce) {
    TfrmPrincipal w({QStringLiteral("importaguias")});
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QString titulo, buscarEn, nombreDeArchivo, directorio;
    QStringList filtros;
    bool widgets = false;
    const bool visto = conDialogo<QFileDialog>(
        [&] { QTest::mouseClick(w.SpeedButton1, Qt::LeftButton); },
        [&](QFileDialog& d) {
            titulo = d.windowTitle();
            // The "Look in" label exists only in Qt's widget-based dialog, so finding it also
            // records which dialog showed.
            if (auto* l = d.findChild<QLabel*>(QStringLiteral("lookInLabel"))) {
                widgets = true;
                buscarEn = sinAtajo(l->text());
            }
            if (auto* l = d.findChild<QLabel*>(QStringLiteral("fileNameLabel"))) nombreDeArchivo = sinAtajo(l->text());
            if (auto* c = d.findChild<QComboBox*>(QStringLiteral("fileTypeCombo")))
                for (int i = 0; i < c->count(); ++i) filtros << c->itemText(i);
            directorio = d.directory().absolutePath();
            // Rejecting cancels, so txtArchivo must stay empty afterwards.
            d.reject();
        });
    ASSERT_TRUE(visto) << "no open dialog showed";
    ASSERT_TRUE(widgets) << "the widget dialog was expected on the offscreen platform";
    // Qt's own Spanish (of Spain: "fichero").
    EXPECT_EQ(titulo, espanol ? QStringLiteral("Abrir") : QStringLiteral("Open"));
    EXPECT_EQ(buscarEn, espanol ? QStringLiteral("Ver en:") : QStringLiteral("Look in:"));
    EXPECT_EQ(nombreDeArchivo, espanol ? QStringLiteral("Nombre de fichero:") : QStringLiteral("File name:"));
    // The filter's own text, once.
    EXPECT_EQ(filtros, QStringList{QStringLiteral("Excel Files (*.xls, *.xlsx)")});
    // At first it opens in the current directory.
    EXPECT_EQ(directorio, QDir(carpeta->path()).absolutePath());
    EXPECT_TRUE(w.txtArchivo->text().isEmpty());  // cancelled
    EXPECT_TRUE(dialogos.empty());
}

TEST_F(DialogosReales, OpenDialogListsTheWorkbooksAndGivesTheChosenOnesFullName) {
    TfrmPrincipal w({QStringLiteral("importaguias")});
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QStringList vistos;
    const bool visto = conDialogo<QFileDialog>(
        [&] { QTest::mouseClick(w.SpeedButton1, Qt::LeftButton); },
        [&](QFileDialog& d) {
            // The directory is set again so the listing below is of the test folder.
            d.setDirectory(carpeta->path());
            // The folder's listing comes in the background.
            auto* vista = d.findChild<QListView*>(QStringLiteral("listView"));
            if (vista != nullptr) {
                QAbstractItemModel* modelo = vista->model();
                const auto archivos = [&] {
                    QStringList nombres;
                    // Counts rows under the view's root that are shown, enabled and are regular
                    // files in the folder. This leaves out the "config" subfolder.
                    for (int i = 0; i < modelo->rowCount(vista->rootIndex()); ++i) {
                        const QModelIndex indice = modelo->index(i, 0, vista->rootIndex());
                        const QString nombre = indice.data().toString();
                        if (!vista->isRowHidden(i) && indice.flags().testFlag(Qt::ItemIsEnabled) &&
                            QFileInfo(QDir(carpeta->path()).filePath(nombre)).isFile())
                            nombres << nombre;
                    }
                    return nombres;
                };
                // Waits up to 5 seconds for at least two files. If they never come, `vistos` stays
                // empty and the comparison below fails.
                if (QTest::qWaitFor([&] { return archivos().size() >= 2; }, 5000)) {
                    QTest::qWait(200);  // anything more would have come by now
                    vistos = archivos();
                }
            }
            auto* nombre = d.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (nombre == nullptr) {
                d.reject();
                return;
            }
            // Typing the name and pressing Return accepts the dialog as a user would.
            nombre->setText(QStringLiteral("libro.xlsx"));
            QTest::keyClick(nombre, Qt::Key_Return);
            // If Return did not close the dialog, it is rejected so abrir can return.
            if (d.isVisible()) d.reject();
        });
    ASSERT_TRUE(visto) << "no open dialog showed";
    vistos.sort();
    EXPECT_EQ(vistos, (QStringList{QStringLiteral("libro.xlsx"), QStringLiteral("viejo.xls")}));
    // The chosen file comes back as its absolute path inside the test folder.
    EXPECT_EQ(w.txtArchivo->text(), QDir(carpeta->path()).absoluteFilePath(QStringLiteral("libro.xlsx")));
}

TEST_F(DialogosReales, ErrorDialogKeepsItsOneButtonInTheUsersLanguage) {
    QStringList botones;
    QString texto;
    const bool visto = conDialogo<QMessageBox>(
        [] { vcl::MessageDlgError(QStringLiteral("Error al conectar con la base")); },
        [&](QMessageBox& m) {
            texto = m.text();
            for (QAbstractButton* b : m.buttons()) botones << b->text();
            // OK is clicked if present, otherwise the box is rejected, so the box always closes
            // and the test can go on.
            if (QAbstractButton* ok = m.button(QMessageBox::Ok))
                ok->click();
            else
                m.reject();
        });
    ASSERT_TRUE(visto) << "no message box showed";
    EXPECT_EQ(texto, QStringLiteral("Error al conectar con la base"));
    // Exactly one button, whose caption without its mnemonic is "Aceptar" under Spanish or "OK"
    // under C.
    ASSERT_EQ(botones.size(), 1) << botones.join(u',').toStdString();
    EXPECT_EQ(sinAtajo(botones[0]), espanol ? QStringLiteral("Aceptar") : QStringLiteral("OK"));
}

}  // namespace
