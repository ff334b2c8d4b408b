// The store and operation parameter editors over a real integration database: what a
// save writes, deletions, a row changed behind the editor, the value editor, and secrets
// that never reach the screen.

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <memory>

#include "data/uDBConnection.h"
#include "uJanelaTeste.h"
#include "ui/uParametroLoja.h"
#include "ui/uParametroOperacao.h"
#include "ui/uValorParametroOperacao.h"

namespace {

// The marker stored as the value of every secret row (APIKEY, Token and SENHA_VORN) in init;
// segredosNuncaNaTela fails if any visible text or the clipboard contains it, and checks that the
// database still holds it after an unrelated save.
const QString kCanario = QStringLiteral("Canário-7f3a-segredo");

// Every text a person or a screen reader could get from the window and its grid.
QStringList TextosVisiveis(QWidget& pJanela) {
  // The window title comes first, and the window itself is appended to its children on the next
  // lines, because findChildren returns only descendants and would skip the window's own tool tip
  // and accessible texts.
  QStringList textos{pJanela.windowTitle()};
  QList<QWidget*> widgets = pJanela.findChildren<QWidget*>();
  widgets << &pJanela;
  for (QWidget* w : widgets) {
    textos << w->toolTip() << w->accessibleName() << w->accessibleDescription() << w->whatsThis()
           << w->statusTip();
    if (auto* l = qobject_cast<QLabel*>(w)) textos << l->text();
    if (auto* e = qobject_cast<QLineEdit*>(w)) textos << e->text() << e->displayText();
    if (auto* m = qobject_cast<QPlainTextEdit*>(w)) textos << m->toPlainText();
    if (auto* b = qobject_cast<QAbstractButton*>(w)) textos << b->text();
    if (auto* c = qobject_cast<QComboBox*>(w))
      for (int i = 0; i < c->count(); ++i) textos << c->itemText(i);
    if (auto* t = qobject_cast<QTableView*>(w)) {
      const QAbstractItemModel* m = t->model();
      for (int r = 0; r < m->rowCount(); ++r)
        for (int c = 0; c < m->columnCount(); ++c)
          for (int papel = 0; papel <= Qt::UserRole + 8; ++papel)
            textos << m->data(m->index(r, c), papel).toString();
    }
  }
  return textos;
}

// Scans the model's rows in order and returns the first whose Nome equals pNome, or -1 when no row
// has that name.
int Linha(const TModeloParametros& pModelo, const std::string& pNome) {
  for (int i = 0; i < pModelo.rowCount(); ++i)
    if (pModelo.Linha(i).Nome == pNome) return i;
  return -1;
}

}  // namespace

// Each test gets a fresh integration database from init, which cleanup releases, so no test sees
// another's writes.
class TestParametros : public QObject {
  Q_OBJECT

private slots:
  // Keeps the application alive when a test's last visible window closes, since editors and value
  // dialogs close during tests.
  void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
  // Seeds stores 1 and 2 and operations 2 and 9; store 1 gets three rows and operation 2 three
  // rows, counts that exclusao and the grid asserts rely on.
  void init() {
    FLoja = std::make_unique<TTestDatabase>(
        std::initializer_list<TTestSchema>{TTestSchema::Integration});
    FLoja->Exec("insert into LOJA (ID, DESCRICAO) values (1, 'Loja Um')");
    FLoja->Exec("insert into LOJA (ID, DESCRICAO) values (2, 'Loja Dois')");
    FLoja->Exec("insert into OPERACAO (ID, DESCRICAO) values (2, 'Recebe pedidos')");
    FLoja->Exec("insert into OPERACAO (ID, DESCRICAO) values (9, 'Envia produtos')");
    // The marker wrapped in single quotes, ready to splice into the insert statements as a SQL
    // string literal.
    const std::string c = "'" + kCanario.toStdString() + "'";
    FLoja->Exec("insert into PARAMETROS_LOJAS values (1, 1, 'URL', 'http://a', 'O endereço')");
    FLoja->Exec("insert into PARAMETROS_LOJAS values (2, 1, 'APIKEY', " + c + ", 'A chave')");
    FLoja->Exec("insert into PARAMETROS_LOJAS values (3, 1, 'Token', " + c + ", null)");
    FLoja->Exec("insert into PARAMETROS_LOJAS values (4, 2, 'PASTA', '/x', null)");
    FLoja->Exec("insert into PARAMETROS_OPERACAO values (1, 'SITCOD', '4', 2, 'Situação')");
    FLoja->Exec("insert into PARAMETROS_OPERACAO values (2, 'SENHA_VORN', " + c + ", 2, null)");
    FLoja->Exec("insert into PARAMETROS_OPERACAO values (3, 'CMDVORN', '/bin/x', 2, null)");
    FLoja->Exec("insert into PARAMETROS_OPERACAO values (4, 'LOTE', '50', 9, null)");
    // FConn is the connection the editors are given; Valor opens its own connection, so it sees
    // only what was actually committed.
    FConn = FLoja->Connect();
    // FCaixas is a member that lives across tests, so recorded boxes and queued answers from the
    // previous test are cleared here.
    FCaixas.Caixas.clear();
    FCaixas.Respostas.clear();
  }
  void cleanup() {
    // The connection is released before the database it was opened on.
    FConn.reset();
    FLoja.reset();
  }

  void trocarDeLojaDescartaEdicoes() {
    TfParametroLoja form(*FConn, FCaixas);
    form.show();
    QCOMPARE(form.windowTitle(), QStringLiteral("Parametros da Loja"));
    QCOMPARE(form.cbLista->count(), 2);
    form.Escolher(0);
    form.Modelo()->Digitar(Linha(*form.Modelo(), "URL"), "http://b");
    form.Escolher(1);
    QCOMPARE(form.Modelo()->rowCount(), 1);
    form.btnOKClick();
    QCOMPARE(Valor("select PARVALUE from PARAMETROS_LOJAS where PARID = 1"), "http://a");

    TfParametroLoja outro(*FConn, FCaixas);
    outro.show();
    outro.Escolher(0);
    // Choosing the store shows the URL row's description in the explanation box.
    QCOMPARE(outro.mmExplicacao->toPlainText(), QStringLiteral("O endereço"));
    // A value typed into the grid's cell, then "OK" clicked.
    const QModelIndex url = outro.Modelo()->index(Linha(*outro.Modelo(), "URL"), 1);
    outro.DBGrid1->setCurrentIndex(url);
    outro.DBGrid1->edit(url);
    // The line edit opened by edit(url) is the grid's real cell editor, so the value goes through
    // the delegate rather than Digitar.
    auto* editor = outro.DBGrid1->findChild<QLineEdit*>();
    QVERIFY(editor);
    editor->setText(QStringLiteral("http://c/'; drop table LOJA; --"));
    // Clicking OK while the cell editor is still open; the assert that follows shows the typed
    // text is committed before the save.
    QTest::mouseClick(outro.btnOK, Qt::LeftButton);
    QCOMPARE(Valor("select PARVALUE from PARAMETROS_LOJAS where PARID = 1"),
             "http://c/'; drop table LOJA; --");
    // The quote and SQL in the value were stored verbatim and LOJA still has both rows, so the
    // value reached the database as data.
    QCOMPARE(Valor("select count(*) from LOJA"), "2");
    QCOMPARE(FCaixas.Caixas.back().Titulo, QStringLiteral("ATENÇÃO"));
    QCOMPARE(FCaixas.Caixas.back().Texto, QStringLiteral("Salvo com sucesso"));
    QCOMPARE(outro.result(), int(QDialog::Accepted));
  }

  void okSemListaNaoFazNada() {
    TfParametroOperacao form(*FConn, FCaixas);
    form.show();
    form.btnOKClick();
    // With no list entry chosen, OK neither closes the editor nor shows any box.
    QVERIFY(form.isVisible());
    QVERIFY(FCaixas.Caixas.empty());
  }

  void exclusao() {
    {
      TfParametroLoja form(*FConn, FCaixas);
      form.show();
      form.Escolher(0);
      form.DBGrid1->setFocus();
      QTest::keyClick(form.DBGrid1, Qt::Key_Delete);
      // Pressing Delete after only focusing the store grid removes nothing and asks nothing, so
      // the save leaves all four store rows.
      QCOMPARE(form.Modelo()->rowCount(), 3);
      QVERIFY(FCaixas.Caixas.empty());  // no question either
      form.btnOKClick();
      QCOMPARE(Valor("select count(*) from PARAMETROS_LOJAS"), "4");
    }
    const struct {
      bool Resposta, Salvar;
      const char* Resta;
    } casos[] = {{false, true, "3"}, {true, false, "3"}, {true, true, "2"}};
    for (const auto& c : casos) {
      FCaixas.Caixas.clear();
      // One queued answer, used by the confirmation box that Delete raises.
      FCaixas.Respostas = {c.Resposta};
      TfParametroOperacao form(*FConn, FCaixas);
      form.show();
      form.Escolher(form.cbLista->findText(QStringLiteral("Recebe pedidos")));
      // Makes CMDVORN's value cell current, so Delete targets that row.
      form.DBGrid1->setCurrentIndex(form.Modelo()->index(Linha(*form.Modelo(), "CMDVORN"), 1));
      QTest::keyClick(form.DBGrid1, Qt::Key_Delete);
      QCOMPARE(FCaixas.Caixas.at(0).Texto, QStringLiteral("Confirma a exclusão do parâmetro?"));
      QCOMPARE(FCaixas.Caixas.at(0).Titulo, QStringLiteral("ATENÇÃO"));
      QCOMPARE(form.Modelo()->rowCount(), c.Resposta ? 2 : 3);
      if (c.Salvar)
        form.btnOKClick();
      else
        form.btnCancelarClick();
      QCOMPARE(Valor("select count(*) from PARAMETROS_OPERACAO where IDOPERACAO = 2"), c.Resta);
    }
  }

  // A name longer than its column shows whole in its cell's tool tip, in both editors.
  void nomeLongoNaDica() {
    // The trailing comments give each name's length as its column's width: 30 characters for
    // stores and 60 for operations.
    const std::string daLoja = "CAMPO_EMAIL_LOGIN_DO_CLIENTE_X";  // the column's 30
    const std::string daOperacao =
        "ENVIAR_VALORES_PROMOCIONAIS_COM_A_TABELA_DE_PRECO_DO_CLIENTE";  // its 60
    FLoja->Exec("insert into PARAMETROS_LOJAS values (5, 1, '" + daLoja + "', 'S', null)");
    FLoja->Exec("insert into PARAMETROS_OPERACAO values (5, '" + daOperacao + "', 'S', 9, null)");
    // Shows the form and waits until it is exposed, so column widths and visualRect use real
    // geometry, then checks that the name is wider than its column before asking for the cell's
    // tool tip.
    const auto conferir = [](TfGradeParametros& pForm, const std::string& pNome) {
      pForm.show();
      QVERIFY(QTest::qWaitForWindowExposed(&pForm));
      const int linha = Linha(*pForm.Modelo(), pNome);
      QVERIFY(linha >= 0);
      const QString nome = QString::fromStdString(pNome);
      const QModelIndex celula = pForm.Modelo()->index(linha, TModeloParametros::ColNome);
      // Cut in the grid...
      QVERIFY(pForm.DBGrid1->fontMetrics().horizontalAdvance(nome) >
              pForm.DBGrid1->columnWidth(TModeloParametros::ColNome));
      // ...and whole under the pointer.
      const QRect area = pForm.DBGrid1->visualRect(celula);
      // A ToolTip help event at the cell's centre, sent to the viewport as a hovering pointer
      // would; QTRY_COMPARE retries until the tool tip text matches or it times out.
      QHelpEvent dica(QEvent::ToolTip, area.center(),
                      pForm.DBGrid1->viewport()->mapToGlobal(area.center()));
      QApplication::sendEvent(pForm.DBGrid1->viewport(), &dica);
      QTRY_COMPARE(QToolTip::text(), nome);
      // Hides the tool tip so the second editor's check starts with none shown.
      QToolTip::hideText();
    };
    TfParametroLoja loja(*FConn, FCaixas);
    loja.Escolher(0);
    conferir(loja, daLoja);
    TfParametroOperacao operacao(*FConn, FCaixas);
    operacao.Escolher(operacao.cbLista->findText(QStringLiteral("Envia produtos")));
    conferir(operacao, daOperacao);
  }

  void linhaAlteradaPorOutro() {
    TfParametroLoja form(*FConn, FCaixas);
    form.show();
    form.Escolher(0);
    form.Modelo()->Digitar(Linha(*form.Modelo(), "URL"), "http://meu");
    FLoja->Exec("update PARAMETROS_LOJAS set PARVALUE = 'http://outro' where PARID = 1");
    form.btnOKClick();
    QCOMPARE(FCaixas.Caixas.back().Titulo, QStringLiteral("ERRO"));
    // The save fails with an ERRO box, the editor stays open, and the other user's value stays in
    // the database.
    QVERIFY(FCaixas.Caixas.back().Texto.contains(
        QStringLiteral("Registro não localizado ou alterado por outro usuário")));
    QVERIFY(form.isVisible());
    QCOMPARE(Valor("select PARVALUE from PARAMETROS_LOJAS where PARID = 1"), "http://outro");
    // Novo still holds the pending edit after the failure, so nothing typed is lost.
    QCOMPARE(form.Modelo()->Linha(Linha(*form.Modelo(), "URL")).Novo.value_or(""),
             std::string("http://meu"));
    QVERIFY(form.btnOK->isEnabled());
    // Reloaded, the same edit saves.
    form.Escolher(0);
    form.Modelo()->Digitar(Linha(*form.Modelo(), "URL"), "http://meu");
    form.btnOKClick();
    QCOMPARE(Valor("select PARVALUE from PARAMETROS_LOJAS where PARID = 1"), "http://meu");
  }

  // A value longer than its column: refused before anything is written, in the editor's
  // words, naming the parameter and the limit; as long as the column, it is saved.
  void valorLongoDemais_data() {
    QTest::addColumn<bool>("porLoja");
    // 600 'ç' is 1200 bytes in UTF-8 yet saves, so the limits of 600 and 4000 count characters,
    // not bytes.
    QTest::addColumn<int>("tamanho");       // characters, each two bytes in UTF-8
    QTest::addColumn<QString>("mensagem");  // empty: saved
    QTest::newRow("loja, 601") << true << 601
                               << "O valor do parâmetro URL tem 601 caracteres; o campo Valor "
                                  "aceita no máximo 600.\nNada foi gravado.";
    QTest::newRow("loja, 700") << true << 700
                               << "O valor do parâmetro URL tem 700 caracteres; o campo Valor "
                                  "aceita no máximo 600.\nNada foi gravado.";
    QTest::newRow("loja, 600") << true << 600 << "";
    QTest::newRow("operação, 4001") << false << 4001
                                    << "O valor do parâmetro SITCOD tem 4001 caracteres; o campo "
                                       "Valor aceita no máximo 4000.\nNada foi gravado.";
    QTest::newRow("operação, 4000") << false << 4000 << "";
  }
  void valorLongoDemais() {
    QFETCH(bool, porLoja);
    QFETCH(int, tamanho);
    QFETCH(QString, mensagem);
    std::unique_ptr<TfGradeParametros> form;
    if (porLoja)
      form = std::make_unique<TfParametroLoja>(*FConn, FCaixas);
    else
      form = std::make_unique<TfParametroOperacao>(*FConn, FCaixas);
    form->show();
    form->Escolher(form->cbLista->findText(porLoja ? "Loja Um" : "Recebe pedidos"));
    const std::string nome = porLoja ? "URL" : "SITCOD";
    const int linha = Linha(*form->Modelo(), nome);
    // Another row's edit, valid: it is not saved either when one value is refused.
    const std::string outro = porLoja ? "APIKEY" : "CMDVORN";
    // A valid edit on a second row, used to check that one refused value blocks the whole save.
    form->Modelo()->Digitar(Linha(*form->Modelo(), outro), "novo");
    QString valor;
    // Builds tamanho copies of U+00E7.
    for (int i = 0; i < tamanho; ++i) valor += QChar(0xE7);  // 'ç'
    form->Modelo()->Digitar(linha, valor.toStdString());
    QTest::mouseClick(form->btnOK, Qt::LeftButton);
    const std::string tabela = porLoja ? "PARAMETROS_LOJAS" : "PARAMETROS_OPERACAO";
    const std::string sql = "select PARVALUE from " + tabela + " where PARNAME = '";
    // Exactly one box is shown whether the save succeeds or is refused.
    QCOMPARE(FCaixas.Caixas.size(), size_t(1));
    if (mensagem.isEmpty()) {
      QCOMPARE(FCaixas.Caixas[0].Texto, QStringLiteral("Salvo com sucesso"));
      QCOMPARE(QString::fromStdString(Valor(sql + nome + "'")), valor);
      QCOMPARE(Valor(sql + outro + "'"), "novo");
      return;
    }
    QCOMPARE(FCaixas.Caixas[0].Titulo, QStringLiteral("ERRO"));
    QCOMPARE(FCaixas.Caixas[0].Texto, mensagem);
    QVERIFY(form->isVisible());
    QCOMPARE(Valor(sql + nome + "'"), porLoja ? "http://a" : "4");
    QVERIFY(Valor(sql + outro + "'") != "novo");
    // After the refusal the model keeps the long value whole: its byte length equals the typed
    // value's UTF-8 length, for example 1202 bytes for 601 characters.
    QCOMPARE(form->Modelo()->Linha(linha).Novo->size(), valor.toStdString().size());
  }

  void editorDeValor() {
    TfParametroOperacao form(*FConn, FCaixas);
    form.show();
    form.Escolher(form.cbLista->findText(QStringLiteral("Recebe pedidos")));
    const int sitcod = Linha(*form.Modelo(), "SITCOD");
    form.DBGrid1->setCurrentIndex(form.Modelo()->index(sitcod, 1));
    // Queued before the double click opens the value dialog modally, so it runs inside the
    // dialog's event loop; QVERIFY and QCOMPARE here return only from the lambda.
    QTimer::singleShot(0, [] {
      auto* valor = qobject_cast<TfValorParametroOperacao*>(QApplication::activeModalWidget());
      QVERIFY(valor);
      QCOMPARE(valor->windowTitle(), QStringLiteral("Valor do par"));
      QCOMPARE(valor->mmValor->toPlainText(), QStringLiteral("4"));
      valor->mmValor->setPlainText(QStringLiteral("7"));
      QTest::mouseClick(valor->btnOK, Qt::LeftButton);
    });
    form.DBGrid1DblClick();
    // The dialog's OK updates the grid's cell while the database keeps '4' until the editor's own
    // OK.
    QCOMPARE(form.Modelo()->index(sitcod, 1).data().toString(), QStringLiteral("7"));
    QCOMPARE(Valor("select PARVALUE from PARAMETROS_OPERACAO where PARID = 1"), "4");
    form.btnOKClick();
    QCOMPARE(Valor("select PARVALUE from PARAMETROS_OPERACAO where PARID = 1"), "7");
  }

  void segredosNuncaNaTela() {
    auto semCanario = [](QWidget& pJanela, const char* pMomento) {
      for (const QString& t : TextosVisiveis(pJanela))
        if (t.contains(kCanario)) QFAIL(pMomento);
    };
    {
      TfParametroLoja loja(*FConn, FCaixas);
      loja.show();
      loja.Escolher(0);
      semCanario(loja, "store editor, loaded");
      loja.DBGrid1->setCurrentIndex(loja.Modelo()->index(Linha(*loja.Modelo(), "APIKEY"), 1));
      // Clears the clipboard first, so a leftover copy cannot affect the check that follows.
      QApplication::clipboard()->clear();
      QTest::keySequence(loja.DBGrid1, QKeySequence::Copy);
      QVERIFY(!QApplication::clipboard()->text().contains(kCanario));
      // An edit of a secret starts empty.
      const QModelIndex chave = loja.Modelo()->index(Linha(*loja.Modelo(), "APIKEY"), 1);
      loja.DBGrid1->edit(chave);
      auto* editor = loja.DBGrid1->findChild<QLineEdit*>();
      QVERIFY(editor);
      QCOMPARE(editor->text(), QString());
      // Editing a secret opens an empty field with password echo instead of the stored value.
      QCOMPARE(editor->echoMode(), QLineEdit::Password);
      loja.DBGrid1->setFocus();  // leaving it empty keeps the stored value
      loja.Modelo()->Digitar(Linha(*loja.Modelo(), "URL"), "http://novo");
      semCanario(loja, "store editor, edited");
      loja.btnOKClick();
    }
    // Saving the URL change left both secrets untouched: an empty secret edit keeps the stored
    // value.
    QCOMPARE(Valor("select PARVALUE from PARAMETROS_LOJAS where PARID = 2"),
             kCanario.toStdString());
    QCOMPARE(Valor("select PARVALUE from PARAMETROS_LOJAS where PARID = 3"),
             kCanario.toStdString());
    QCOMPARE(Valor("select PARVALUE from PARAMETROS_LOJAS where PARID = 1"), "http://novo");

    TfParametroOperacao op(*FConn, FCaixas);
    op.show();
    op.Escolher(op.cbLista->findText(QStringLiteral("Recebe pedidos")));
    semCanario(op, "operation editor, loaded");
    const int senha = Linha(*op.Modelo(), "SENHA_VORN");
    op.DBGrid1->setCurrentIndex(op.Modelo()->index(senha, 1));
    // The grid shows a fixed mask for the secret instead of its value.
    QCOMPARE(op.Modelo()->index(senha, 1).data().toString(), QStringLiteral("********"));
    // Set inside the lambda, to prove the value dialog was actually opened and checked.
    bool visto = false;
    QTimer::singleShot(0, [&] {
      auto* valor = qobject_cast<TfValorParametroOperacao*>(QApplication::activeModalWidget());
      // The value dialog offers a separate secret field, and none of the dialog's texts contain
      // the marker.
      QVERIFY(valor && valor->edSegredo);
      for (const QString& t : TextosVisiveis(*valor)) QVERIFY(!t.contains(kCanario));
      QCOMPARE(valor->edSegredo->echoMode(), QLineEdit::Password);
      QCOMPARE(valor->edSegredo->text(), QString());
      valor->edSegredo->setText(QStringLiteral("nova senha 'com' aspas"));
      visto = true;
      QTest::mouseClick(valor->btnOK, Qt::LeftButton);
    });
    op.DBGrid1DblClick();
    QVERIFY(visto);
    semCanario(op, "operation editor, after the value editor");
    // The newly typed password is not shown in the grid either once the dialog closes.
    QVERIFY(!TextosVisiveis(op).join('\n').contains(QStringLiteral("nova senha")));
    op.btnOKClick();
    // The new password is written verbatim, single quotes included.
    QCOMPARE(Valor("select PARVALUE from PARAMETROS_OPERACAO where PARID = 2"),
             "nova senha 'com' aspas");
  }

private:
  // Opens a fresh connection per query and returns the first column of the first row as text; no
  // rows and NULL both give an empty string, so the two read the same.
  std::string Valor(const std::string& pSQL) {
    auto conn = FLoja->Connect();
    ICommandPtr cmd = conn->CreateCommand();
    cmd->SetCommandText(pSQL);
    const TDataPacket r = cmd->ExecuteReader();
    return r.Rows.empty() || r.Rows[0][0].IsNull() ? std::string() : r.Rows[0][0].AsString();
  }

  // FLoja owns the test database, FConn is the editors' connection to it, and FCaixas is read back
  // as the boxes the editors showed, each with Titulo and Texto.
  std::unique_ptr<TTestDatabase> FLoja;
  std::unique_ptr<TDBConnection> FConn;
  TMensagensRoteiro FCaixas;
};

// QTEST_MAIN creates the QApplication and runs every private slot; the .moc include is needed
// because Q_OBJECT is declared in this .cpp file.
QTEST_MAIN(TestParametros)
#include "test_parametros.moc"
