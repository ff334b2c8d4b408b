/*
 * Exercises the SQL object factory against a test database built from the records schema. It
 * covers loading and saving records by key, and drawing keys from the CONTROLE counter table. It
 * checks how one-to-many, one-to-one and many-to-many links are kept in step, that values are
 * bound as parameters, and the errors each path raises. Several tests end a connection on the
 * server by deleting its monitoring row, and check the loss is reported rather than read as a
 * missing table. A parameterised suite starts worker processes that draw from one counter at once
 * and checks that no key is handed out twice.
 */
#include <sys/wait.h>
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "common/uException.h"
#include "data/uClientDataSet.h"
#include "data/uDBCommand.h"
#include "data/uDBConnection.h"
#include "data/uDatabaseError.h"
#include "data/uFactorySQL.h"
#include "support/uTestDatabase.h"
#include "support/uTestRecords.h"

namespace {

// Gtest builds a new fixture, and so a new db member, for every test; all checks read back through
// Scalar on the same connection the factory used.
class Factory : public ::testing::Test {
protected:
  // The connection is opened here, after db is fully constructed, so every test starts with one
  // open connection and no transaction.
  void SetUp() override { conn = db.Connect(); }

  // Reads a single value through the fixture's own connection, so the check sees whatever that
  // connection sees.
  Variant Scalar(const std::string& pSQL) { return ScalarOf(*conn, pSQL); }

  // Fills the item through its setters rather than its fields, so setter rules apply: Item(57,
  // "a") is stored with NOME "A".
  std::unique_ptr<TTestItem> Item(int32_t pId, const std::string& pNome) {
    auto i = std::make_unique<TTestItem>();
    i->SetID(pId);
    i->SetNome(pNome);
    return i;
  }

  // Declared before conn, so it is destroyed after conn: the connection is always closed before
  // its database goes.
  TTestDatabase db{TTestSchema::Records};
  std::unique_ptr<TDBConnection> conn;
};

// A positive key with no row gives nullptr, while a key of zero or below is refused with an
// exception; neither path may leave a transaction open.
TEST_F(Factory, LoadOfAMissingOrInvalidKey) {
  EXPECT_EQ(TFactorySQL::Load<TTestItem>(5, *conn), nullptr);
  try {
    TFactorySQL::Load<TTestItem>(0, *conn);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Código não pode ser menor ou igual a zero -> TTestItem");
  }
  EXPECT_FALSE(conn->InTransaction());
}

TEST_F(Factory, SaveAndLoadRoundTripThroughTheSetters) {
  // Row 0 is put in place first, so the save below shows that key 0 means "draw a new key" and
  // never "the row whose ID is 0".
  db.Exec("insert into ITEM (ID, NOME) values (0, 'row zero')");
  TTestItem item;
  item.SetNome("caneta");
  item.SetDescr("azul");
  item.SetQtd(3);
  item.SetPreco(2.5);
  item.SetData(EncodeDate(2026, 2, 20));
  item.SetAtivo(true);
  // CALC reads "db" after the save, so the value set here never reaches the table.
  item.SetCalc("ignored");
  ASSERT_TRUE(TFactorySQL::Save(&item, *conn));
  // Key 0 draws a key even though a row 0 exists, and writes it back.
  EXPECT_EQ(item.ID, 1);
  EXPECT_EQ(Scalar("select CALC from ITEM where ID = 1").AsString(), "db");  // read-only

  auto loaded = TFactorySQL::Load<TTestItem>(item.ID, *conn);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->Nome, "CANETA");  // the setter ran during the load
  EXPECT_EQ(loaded->Descr, "azul");
  EXPECT_EQ(loaded->Qtd, 3);
  EXPECT_DOUBLE_EQ(loaded->Preco, 2.5);
  EXPECT_EQ(loaded->Data, EncodeDate(2026, 2, 20));
  EXPECT_TRUE(loaded->Ativo);
  // Flag was never set, so it loads as false.
  EXPECT_FALSE(loaded->Flag);

  // An existing record is updated in place.
  loaded->SetDescr("verde");
  // The loaded record already has key 1, so this save updates that row instead of inserting one.
  TFactorySQL::Save(loaded.get(), *conn);
  EXPECT_EQ(Scalar("select DESCR from ITEM where ID = 1").AsString(), "verde");
  // Two rows: the hand-made row 0 and row 1. The update added none.
  EXPECT_EQ(Scalar("select count(*) from ITEM").AsInteger(), 2);
}

TEST_F(Factory, SaveWithAGivenKeyRaisesTheCounter) {
  // A caller-given key above the counter moves the counter up to it: 57 here.
  TFactorySQL::Save(Item(57, "a").get(), *conn);
  EXPECT_EQ(Scalar("select NOME from ITEM where ID = 57").AsString(), "A");
  EXPECT_EQ(Scalar("select CONVALOR from CONTROLE where CONTABELA = 'ITEM'").AsInt64(), 57);
  conn->CreateCommand();
  // The counter is pushed to 80 by hand, above the key 60 saved next, so that save must leave it
  // at 80 and the following draw gives 81.
  db.Exec("update CONTROLE set CONVALOR = 80 where CONTABELA = 'ITEM'");
  TFactorySQL::Save(Item(60, "b").get(), *conn);
  EXPECT_EQ(Scalar("select CONVALOR from CONTROLE where CONTABELA = 'ITEM'").AsInt64(), 80);
  // Table and column names are given in lower case here and still find the ITEM counter.
  EXPECT_EQ(TFactorySQL::GetID("item", "id", *conn), 81);
}

TEST_F(Factory, NullIfZeroByDeclaredType) {
  TTestItem empty;  // empty text, zero numbers, zero date, false
  TFactorySQL::Save(&empty, *conn);
  const std::string row = " from ITEM where ID = " + std::to_string(empty.ID);
  // Whether an empty value becomes NULL follows each property's declaration: NOME, QTD, PRECO and
  // DATA become NULL, while DESCR keeps its empty text.
  EXPECT_TRUE(Scalar("select NOME" + row).IsNull());
  EXPECT_EQ(Scalar("select DESCR" + row).AsString(), "");  // no flag: empty text
  EXPECT_FALSE(Scalar("select DESCR" + row).IsNull());
  EXPECT_TRUE(Scalar("select QTD" + row).IsNull());
  EXPECT_TRUE(Scalar("select PRECO" + row).IsNull());
  EXPECT_TRUE(Scalar("select DATA" + row).IsNull());
  EXPECT_EQ(Scalar("select ATIVO" + row).AsString(), "N");  // no effect on Booleans
}

TEST_F(Factory, BooleanLoadsTrueOnlyForUpperS) {
  // Only an upper-case 'S' loads as true: ATIVO holds 's' and loads false, while FLAG holds 'S'
  // and loads true.
  db.Exec("insert into ITEM (ID, ATIVO, FLAG) values (1, 's', 'S')");
  auto item = TFactorySQL::Load<TTestItem>(1, *conn);
  EXPECT_FALSE(item->Ativo);
  EXPECT_TRUE(item->Flag);
}

// Children with key 0 get drawn keys and their parent's key in PARENT_ID when the parent is saved.
TEST_F(Factory, OneToManyKeepsExactlyTheListedChildren) {
  TTestParent parent;
  parent.SetNome("p");
  parent.Itens->Add(Item(0, "one"));
  parent.Itens->Add(Item(0, "two"));
  parent.Itens->Add(Item(0, "three"));
  TFactorySQL::Save(&parent, *conn);
  const std::string kids =
      "select count(*) from ITEM where PARENT_ID = " + std::to_string(parent.ID);
  EXPECT_EQ(Scalar(kids).AsInteger(), 3);

  auto loaded = TFactorySQL::Load<TTestParent>(parent.ID, *conn);
  ASSERT_EQ(loaded->Itens->Count(), 3u);
  // Dropping a child from the loaded list and saving deletes its row; the check on NOME 'ONE'
  // shows the first child is gone, not just unlinked.
  loaded->Itens->Items.erase(loaded->Itens->Items.begin());
  TFactorySQL::Save(loaded.get(), *conn);
  EXPECT_EQ(Scalar(kids).AsInteger(), 2);
  EXPECT_EQ(Scalar("select count(*) from ITEM where NOME = 'ONE'").AsInteger(), 0);

  // A list the record never held leaves the children alone.
  TTestParent bare;
  bare.SetID(parent.ID);
  bare.SetNome("renamed");
  // With the list pointer null, the record holds no list at all, and the save leaves the two
  // children untouched.
  bare.Itens.reset();
  TFactorySQL::Save(&bare, *conn);
  EXPECT_EQ(Scalar(kids).AsInteger(), 2);

  // An empty list the caller holds deletes them all.
  loaded->Itens->Clear();
  TFactorySQL::Save(loaded.get(), *conn);
  EXPECT_EQ(Scalar(kids).AsInteger(), 0);
}

// The list is far larger than the earlier ones, and every child must still be written, and later
// trimmed, in full.
TEST_F(Factory, LargeChildListsAreKeptWhole) {
  TTestParent parent;
  for (int i = 0; i < 2000; ++i) parent.Itens->Add(Item(0, "i" + std::to_string(i)));
  // StarTransaction returns an id that Commit needs; the 2000 inserts run inside the caller's
  // transaction.
  const int id = conn->StarTransaction();
  TFactorySQL::Save(&parent, *conn);
  conn->Commit(id);
  const std::string kids =
      "select count(*) from ITEM where PARENT_ID = " + std::to_string(parent.ID);
  EXPECT_EQ(Scalar(kids).AsInteger(), 2000);
  // Cutting the list to 1500 destroys the last 500 items, so their rows must be deleted on the
  // next save.
  parent.Itens->Items.resize(1500);
  TFactorySQL::Save(&parent, *conn);
  EXPECT_EQ(Scalar(kids).AsInteger(), 1500);
}

TEST_F(Factory, OneToOneAndManyToMany) {
  db.Exec("insert into TAG values (1, 'a')");
  db.Exec("insert into TAG values (2, 'b')");
  db.Exec("insert into TAG values (3, 'c')");
  TTestParent parent;
  // The detail is saved with the parent and gets the parent's key in ParentID, as the check after
  // the load shows.
  parent.Detail = std::make_unique<TTestDetail>();
  parent.Detail->SetInfo("only");
  parent.Tags = std::make_unique<TObjectList<TTestTag>>();
  // The tags already exist in TAG; only their IDs are set, so saving writes link rows in
  // PARENT_TAG for 1 and 3.
  for (int t : {1, 3}) {
    auto tag = std::make_unique<TTestTag>();
    tag->SetID(t);
    parent.Tags->Add(std::move(tag));
  }
  TFactorySQL::Save(&parent, *conn);

  auto loaded = TFactorySQL::Load<TTestParent>(parent.ID, *conn);
  ASSERT_NE(loaded->Detail, nullptr);
  EXPECT_EQ(loaded->Detail->Info, "only");
  EXPECT_EQ(loaded->Detail->ParentID, parent.ID);
  ASSERT_NE(loaded->Tags, nullptr);
  std::set<std::string> names;
  for (const auto& t : *loaded->Tags) names.insert(t->Nome);
  EXPECT_EQ(names, (std::set<std::string>{"a", "c"}));

  // A null detail deletes its row, and one fewer tag deletes one link. The TAG rows stay, since
  // linked records are not saved or deleted.
  loaded->Detail.reset();
  loaded->Tags->Items.pop_back();
  TFactorySQL::Save(loaded.get(), *conn);
  EXPECT_EQ(Scalar("select count(*) from DETAIL").AsInteger(), 0);
  EXPECT_EQ(Scalar("select count(*) from PARENT_TAG").AsInteger(), 1);
  EXPECT_EQ(Scalar("select count(*) from TAG").AsInteger(), 3);  // items are not saved
}

TEST_F(Factory, KeysBeyond32Bits) {
  TTestParent parent;
  // 3,000,000,000 is above the 32-bit maximum of 2,147,483,647, so every step must carry the key
  // as 64 bits: the row, the counter, the next draw (3,000,000,001) and the load.
  parent.SetID(3'000'000'000LL);
  parent.Itens->Add(Item(0, "x"));
  TFactorySQL::Save(&parent, *conn);
  EXPECT_EQ(Scalar("select ID from PARENT").AsInt64(), 3'000'000'000LL);
  EXPECT_EQ(Scalar("select CONVALOR from CONTROLE where CONTABELA = 'PARENT'").AsInt64(),
            3'000'000'000LL);
  EXPECT_EQ(TFactorySQL::GetID("PARENT", "ID", *conn), 3'000'000'001LL);
  ASSERT_NE(TFactorySQL::Load<TTestParent>(3'000'000'000LL, *conn), nullptr);
  // A 32-bit key property refuses such a key instead of truncating it.
  TTestItem item;
  EXPECT_THROW(TFactorySQL::setKeyValue(item, 3'000'000'000LL), Exception);
}

TEST_F(Factory, GetIDStartsFromTheColumnAndRespectsTheMaximum) {
  // CONTROLE does not exist yet; the first draw creates it, as the next two checks show.
  EXPECT_FALSE(TFactorySQL::TableExists("CONTROLE", *conn));
  EXPECT_EQ(TFactorySQL::GetID("ITEM", "ID", *conn), 1);  // empty table
  EXPECT_TRUE(TFactorySQL::TableExists("CONTROLE", *conn));
  db.Exec("insert into TAG values (41, 'x')");
  // With no counter row, the draw starts from the column's highest value: TAG_ID 41 gives 42, then
  // 43 from the counter.
  EXPECT_EQ(TFactorySQL::GetID("TAG", "TAG_ID", *conn), 42);
  EXPECT_EQ(TFactorySQL::GetID("TAG", "TAG_ID", *conn), 43);

  // Counter at its maximum of 100: the next draw would be 101. It must fail with the names as the
  // caller spelled them, leave the counter at 100, and reject SetID above the maximum too.
  db.Exec("update CONTROLE set CONVALOR = 100, CONMAXVALOR = 100 where CONTABELA = 'TAG'");
  try {
    TFactorySQL::GetID("Tag", "Tag_Id", *conn);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(),
              "O valor da chave excede o maximo estipulado para tabela Tag no campo Tag_Id");
  }
  EXPECT_EQ(Scalar("select CONVALOR from CONTROLE where CONTABELA = 'TAG'").AsInt64(), 100);
  EXPECT_THROW(TFactorySQL::SetID("TAG", "TAG_ID", *conn, 101), Exception);
  EXPECT_FALSE(conn->InTransaction());

  EXPECT_TRUE(TFactorySQL::FieldExists("TAG", "NOME", *conn));
  EXPECT_FALSE(TFactorySQL::FieldExists("TAG", "NOPE", *conn));
}

// What the server answers an attachment that was ended under it (iberror.h).
const std::set<int64_t> LostConnectionCodes = {
    335544856,  // isc_att_shutdown
    335544726,  // isc_net_read_err
    335544727,  // isc_net_write_err
    335544721,  // isc_network_error
    335544528,  // isc_shutdown
    335544648,  // isc_conn_lost
    335544741,  // isc_lost_db_connection
};

// The attachment the calling thread uses on pConn (the driver gives each thread its own).
int64_t AttachmentOf(TDBConnection& pConn) {
  // current_connection is the attachment id of the thread's connection, the value MON$ATTACHMENTS
  // is keyed by.
  return ScalarOf(pConn, "select current_connection from rdb$database").AsInt64();
}

// Ends an attachment from another one, as a server that stops does to its clients.
void Kill(const TTestDatabase& pDb, int64_t pAttachment) {
  // Deleting an attachment's row from the Firebird monitoring table MON$ATTACHMENTS ends that
  // attachment; this runs through pDb, not the victim.
  pDb.Exec("delete from MON$ATTACHMENTS where MON$ATTACHMENT_ID = " + std::to_string(pAttachment));
}

// The error pWork raised, checked to be the server's report of the lost connection.
void ExpectLostConnection(const std::function<void()>& pWork) {
  try {
    pWork();
    // Reached only when pWork returned normally.
    ADD_FAILURE() << "no error";
  } catch (const EDatabaseError& e) {
    // The loss must not be taken as a missing control table, which would lead to an attempt to
    // create CONTROLE.
    EXPECT_EQ(e.Message().find("Erro ao criar tabela de controle"), std::string::npos)
        << e.Message();
    bool lost = false;
    // The error holds several status codes; it is enough that any one of them is a lost-connection
    // code.
    for (int64_t code : e.Codes()) lost = lost || LostConnectionCodes.count(code);
    EXPECT_TRUE(lost) << e.Message();
  } catch (const std::exception& e) {
    ADD_FAILURE() << "not the server's error: " << e.what();
  }
}

// A lost connection is no answer: neither "absent" nor a reason to create CONTROLE.
TEST_F(Factory, ALostAttachmentIsRaisedNeverTakenForAMissingTable) {
  // One draw first sets the ITEM counter to 1, so the lookups below fail only because the
  // attachment is gone.
  TFactorySQL::GetID("ITEM", "ID", *conn);  // CONTROLE and its row exist, as mid-run
  struct TCase {
    std::string name;
    bool inTransaction;  // opened before the attachment goes
    std::function<void(TDBConnection&)> work;
  };
  const TCase cases[] = {
      {"table lookup", false, [](TDBConnection& c) { TFactorySQL::TableExists("ITEM", c); }},
      {"column lookup", false,
       [](TDBConnection& c) { TFactorySQL::FieldExists("ITEM", "NOME", c); }},
      {"key draw in the caller's transaction", true,
       [](TDBConnection& c) { TFactorySQL::GetID("ITEM", "ID", c, true); }},
      {"key draw in a transaction of its own", false,
       [](TDBConnection& c) { TFactorySQL::GetID("ITEM", "ID", c); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh victim for each case, since ending an attachment leaves that connection unusable.
    auto victim = db.Connect();
    // For the caller's-transaction case, the transaction is opened before the kill, as a run would
    // have it.
    if (c.inTransaction) victim->StarTransaction();
    Kill(db, AttachmentOf(*victim));
    ExpectLostConnection([&] { c.work(*victim); });
  }
  // Still 1: no failed draw moved the counter.
  EXPECT_EQ(Scalar("select CONVALOR from CONTROLE where CONTABELA = 'ITEM'").AsInt64(), 1);
}

// The attachment goes while the draw, in its own transaction, waits on the counter row
// another run holds.
TEST_F(Factory, AKeyDrawWhoseAttachmentGoesMidDrawFailsWithTheServersMessage) {
  TFactorySQL::GetID("ITEM", "ID", *conn);
  auto holder = db.Connect();
  // The holder rewrites the counter row to its own value, which locks the row until the rollback
  // below without changing it.
  const int held = holder->StarTransaction();
  ICommandPtr hold = holder->CreateCommand();
  hold->SetCommandText("update CONTROLE set CONVALOR = CONVALOR where CONTABELA = 'ITEM'");
  ASSERT_EQ(hold->ExecuteCommand(), 1);

  auto victim = db.Connect();
  // The attachment id has to be read on the drawer's thread, since each thread has its own
  // attachment; the promise carries it to this thread.
  std::promise<int64_t> attachment;
  std::atomic<bool> ended{false};
  std::thread drawer([&] {
    attachment.set_value(AttachmentOf(*victim));
    ExpectLostConnection([&] { TFactorySQL::GetID("ITEM", "ID", *victim); });
    // Stops the wait loop below if the draw ended before it was ever seen waiting.
    ended = true;
  });
  const int64_t id = attachment.get_future().get();
  // Counts the drawer's active update of CONTROLE (MON$STATE 1), the statement that blocks on the
  // holder's lock.
  const std::string waiting =
      "select count(*) from MON$STATEMENTS where MON$ATTACHMENT_ID = " + std::to_string(id) +
      " and MON$STATE = 1 and MON$SQL_TEXT containing 'update CONTROLE'";
  while (!ended && Scalar(waiting).AsInt64() == 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The kill happens only once the draw is blocked, so it lands in the middle of the draw.
  Kill(db, id);
  drawer.join();
  // The holder's no-op update is rolled back, so the counter stays at 1 whatever happened to the
  // draw.
  holder->Rollback(held);
  EXPECT_EQ(Scalar("select CONVALOR from CONTROLE where CONTABELA = 'ITEM'").AsInt64(), 1);
}

TEST_F(Factory, DrawsAreCommittedApartFromTheCallersTransaction) {
  const int id = conn->StarTransaction();
  // The draw runs in a transaction of its own, so rolling back the caller's transaction keeps key
  // 1 drawn and the next draw gives 2.
  EXPECT_EQ(TFactorySQL::GetID("ITEM", "ID", *conn), 1);
  conn->Rollback(id);
  EXPECT_EQ(TFactorySQL::GetID("ITEM", "ID", *conn), 2);
}

// A draw of its own made while the caller's transaction is open holds the counter row no
// longer than the draw: another run moves the counter meanwhile, and the maximum still
// stops the draw with its message.
TEST_F(Factory, ADrawDuringTheCallersTransactionLeavesTheCounterFree) {
  TFactorySQL::GetID("ITEM", "ID", *conn);  // counter row and table exist
  const int id = conn->StarTransaction();
  EXPECT_EQ(TFactorySQL::GetID("ITEM", "ID", *conn), 2);
  {
    auto other = db.Connect();
    const int outra = other->StarTransaction();
    ICommandPtr cmd = other->CreateCommand();
    // If the draw at 2 still held the counter row, this update would wait on it; it succeeds and
    // takes the counter from 2 to 3.
    cmd->SetCommandText("update CONTROLE set CONVALOR = CONVALOR + 1 where CONTABELA = 'ITEM'");
    EXPECT_EQ(cmd->ExecuteCommand(), 1);
    other->Commit(outra);
  }
  // The draw sees the other run's 3 and gives 4.
  EXPECT_EQ(TFactorySQL::GetID("ITEM", "ID", *conn), 4);
  // With the maximum at 4, the next draw (5) exceeds it, even while the caller's transaction is
  // open.
  db.Exec("update CONTROLE set CONMAXVALOR = 4 where CONTABELA = 'ITEM'");
  try {
    TFactorySQL::GetID("ITEM", "ID", *conn);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(),
              "O valor da chave excede o maximo estipulado para tabela ITEM no campo ID");
  }
  conn->Rollback(id);
  // The rollback undoes nothing the draws committed: the counter stays at 4.
  EXPECT_EQ(Scalar("select CONVALOR from CONTROLE where CONTABELA = 'ITEM'").AsInt64(), 4);
}

// The same rules when the key is drawn in the caller's transaction; what that caller
// rolls back is not drawn.
TEST_F(Factory, DrawsInTheCallersTransaction) {
  // Each draw passes true as the fourth argument, so it runs in the caller's transaction. On any
  // error the transaction is rolled back before rethrowing, so none is left open.
  auto draw = [&](const std::string& pTable, const std::string& pColumn, bool pCommit = true) {
    const int id = conn->StarTransaction();
    try {
      const int64_t key = TFactorySQL::GetID(pTable, pColumn, *conn, true);
      if (pCommit)
        conn->Commit(id);
      else
        conn->Rollback(id);
      return key;
    } catch (...) {
      conn->Rollback(id);
      throw;
    }
  };
  EXPECT_FALSE(TFactorySQL::TableExists("CONTROLE", *conn));
  // The first draw creates CONTROLE and then the counter row inside the caller's transaction.
  EXPECT_EQ(draw("ITEM", "ID"), 1);  // no table yet, then no counter row
  EXPECT_EQ(draw("ITEM", "ID"), 2);
  // Key 3 is drawn and then rolled back, so the counter goes back to 2 and the next committed draw
  // hands out 3 again.
  EXPECT_EQ(draw("ITEM", "ID", false), 3);
  EXPECT_EQ(draw("ITEM", "ID"), 3);  // the rolled-back draw is drawn again
  db.Exec("insert into TAG values (41, 'x')");
  // Mixed-case names still find TAG, and the counter starts from the column's highest value of 41.
  EXPECT_EQ(draw("Tag", "Tag_Id"), 42);

  db.Exec("update CONTROLE set CONVALOR = 99, CONMAXVALOR = 100 where CONTABELA = 'TAG'");
  // The counter is at 99 with a maximum of 100: 100 is the last key allowed, and the draw after it
  // fails and is rolled back.
  EXPECT_EQ(draw("TAG", "TAG_ID"), 100);
  try {
    draw("Tag", "Tag_Id");
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(),
              "O valor da chave excede o maximo estipulado para tabela Tag no campo Tag_Id");
  }
  EXPECT_EQ(Scalar("select CONVALOR from CONTROLE where CONTABELA = 'TAG'").AsInt64(), 100);
  EXPECT_FALSE(conn->InTransaction());

  // With no transaction open it commits its own, as the usual draw does.
  EXPECT_EQ(TFactorySQL::GetID("ITEM", "ID", *conn, true), 4);
  EXPECT_EQ(Scalar("select CONVALOR from CONTROLE where CONTABELA = 'ITEM'").AsInt64(), 4);
}

TEST_F(Factory, LoadListByKeysDataSetAndText) {
  // Keys 1 to 4 are given, so rows n1 to n4 exist with those IDs.
  for (int i = 1; i <= 4; ++i) TFactorySQL::Save(Item(i, "n" + std::to_string(i)).get(), *conn);
  // No keys, no data set and no text give an empty list, not every row.
  EXPECT_EQ(TFactorySQL::LoadList<TTestItem>({}, *conn)->Count(), 0u);
  auto byKeys = TFactorySQL::LoadList<TTestItem>({2, 4}, *conn);
  ASSERT_EQ(byKeys->Count(), 2u);
  // The names were upper-cased by the setter on save, so key 2 loads with Nome starting "N".
  EXPECT_EQ((*byKeys)[0]->Nome.substr(0, 1), "N");

  auto cds = TFactorySQL::getClientDataSet(*conn);
  cds->SetCommandText("select * from ITEM where ID > :MIN order by ID");
  cds->SetParam("MIN", 2);
  cds->Open();
  // The list is built from the rows of the already open data set: IDs 3 and 4.
  auto fromDataSet = TFactorySQL::LoadList<TTestItem>({}, *conn, cds.get());
  ASSERT_EQ(fromDataSet->Count(), 2u);
  EXPECT_EQ((*fromDataSet)[1]->ID, 4);

  // Only the named columns are read, and Nome still comes back in upper case.
  auto fromText = TFactorySQL::LoadList<TTestItem>({}, *conn, nullptr,
                                                   "select ID, NOME from ITEM where ID = 1");
  ASSERT_EQ(fromText->Count(), 1u);
  EXPECT_EQ((*fromText)[0]->Nome, "N1");
}

TEST_F(Factory, ErrorsCarryTheirMessages) {
  try {
    TFactorySQL::Save(nullptr, *conn);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "objeto não instanciado!");
  }
  // A NOT NULL column the item never fills makes the insert fail; the server's message, naming
  // OBRIG, must reach the caller.
  db.Exec("alter table ITEM add OBRIG varchar(5) not null");
  try {
    TFactorySQL::Save(Item(9, "x").get(), *conn);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_NE(e.Message().find("OBRIG"), std::string::npos) << e.Message();
  }
  // The failed save left no row behind.
  EXPECT_EQ(Scalar("select count(*) from ITEM").AsInteger(), 0);
}

// Values reach the server as bound parameters: whatever they hold, the statement's text
// stays the same and the column gets the value as written.
TEST_F(Factory, InsertBindsEveryValue) {
  // Each case saves a fresh item and reads the one column back. The insert text must match for
  // every case, so no value can be part of the statement.
  struct TCase {
    const char* name;
    std::function<void(TTestItem&)> set;
    const char* column;
    Variant expected;  // null: the column is NULL
  };
  const TCase cases[] = {
      {"quote", [](TTestItem& i) { i.SetDescr("O'Brien"); }, "DESCR", "O'Brien"},
      {"statement", [](TTestItem& i) { i.SetDescr("x'); delete from ITEM; --"); }, "DESCR",
       "x'); delete from ITEM; --"},
      {"parameter markers", [](TTestItem& i) { i.SetDescr(":P0 :K ?"); }, "DESCR", ":P0 :K ?"},
      {"accents", [](TTestItem& i) { i.SetDescr("ação é"); }, "DESCR", "ação é"},
      {"empty text", [](TTestItem& i) { i.SetDescr(""); }, "DESCR", Variant()},
      {"through the setter", [](TTestItem& i) { i.SetNome("abc"); }, "NOME", "ABC"},
      {"true", [](TTestItem& i) { i.SetAtivo(true); }, "ATIVO", "S"},
      {"false", [](TTestItem& i) { i.SetFlag(false); }, "FLAG", "N"},
      {"number", [](TTestItem& i) { i.SetQtd(7); }, "QTD", 7},
      {"zero", [](TTestItem& i) { i.SetQtd(0); }, "QTD", 0},
  };
  std::string text;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TTestItem item;
    c.set(item);
    ASSERT_TRUE(TFactorySQL::Insert(item, *conn));
    ASSERT_GT(item.ID, 0);
    const Variant stored = Scalar(std::string("select ") + c.column +
                                  " from ITEM where ID = " + std::to_string(item.ID));
    if (c.expected.IsNull())
      EXPECT_TRUE(stored.IsNull()) << stored.AsString();
    else
      EXPECT_EQ(stored.AsString(), c.expected.AsString());
    // The first case's text becomes the reference, and every later case must produce exactly the
    // same statement.
    const std::string mine = TFactorySQL::GetInsertCommand(item, *conn)->GetCommandText();
    if (text.empty()) text = mine;
    EXPECT_EQ(mine, text);
  }
  // One row per case, ten in all: the injected delete in the "statement" case removed nothing.
  EXPECT_EQ(Scalar("select count(*) from ITEM").AsInteger(), static_cast<int>(std::size(cases)));
}

TEST_F(Factory, DeleteTakesTheRowAndItsChildrenOnly) {
  db.Exec("insert into TAG values (1, 'a')");
  std::vector<int64_t> ids;
  // Two identical parents, so deleting the first can be checked against the second, which must
  // lose nothing.
  for (const char* nome : {"gone", "kept"}) {
    TTestParent parent;
    parent.SetNome(nome);
    parent.Itens->Add(Item(0, "one"));
    parent.Itens->Add(Item(0, "two"));
    parent.Detail = std::make_unique<TTestDetail>();
    parent.Tags = std::make_unique<TObjectList<TTestTag>>();
    auto tag = std::make_unique<TTestTag>();
    tag->SetID(1);
    parent.Tags->Add(std::move(tag));
    TFactorySQL::Save(&parent, *conn);
    ids.push_back(parent.ID);
  }
  EXPECT_TRUE(TFactorySQL::Delete(TTestParent::ClassInfo(), ids[0], *conn));
  // The row is already gone, so a second delete reports false.
  EXPECT_FALSE(TFactorySQL::Delete(TTestParent::ClassInfo(), ids[0], *conn));

  struct TCase {
    const char* table;
    const char* column;
    int gone, kept;
  };
  // For the deleted parent, every table must hold no rows, while the kept parent keeps its one
  // row, two items, one detail and one link.
  const TCase cases[] = {
      {"PARENT", "ID", 0, 1},
      {"ITEM", "PARENT_ID", 0, 2},
      {"DETAIL", "PARENT_ID", 0, 1},
      {"PARENT_TAG", "ID", 0, 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.table);
    const std::string count =
        std::string("select count(*) from ") + c.table + " where " + c.column + " = ";
    EXPECT_EQ(Scalar(count + std::to_string(ids[0])).AsInteger(), c.gone);
    EXPECT_EQ(Scalar(count + std::to_string(ids[1])).AsInteger(), c.kept);
  }
  EXPECT_EQ(Scalar("select count(*) from TAG").AsInteger(), 1);  // linked, not owned

  // The key is bound, never part of the text.
  EXPECT_EQ(TFactorySQL::GetDeleteCommand("ITEM", "PARENT_ID", ids[1], *conn)->ExecuteCommand(), 2);
  const std::string text =
      TFactorySQL::GetDeleteCommand("ITEM", "ID", 987654, *conn)->GetCommandText();
  EXPECT_EQ(text.find("987654"), std::string::npos) << text;
}

TEST_F(Factory, ColumnSettersWriteNullForEmptyValues) {
  using TSet = std::function<void(TField&)>;
  struct TCase {
    const char* name;
    const char* column;
    TSet set;
    Variant expected;  // null: the column is NULL
  };
  // Each helper wraps one field setter and its value, so the cases can share the loop below.
  const auto text = [](std::string v) -> TSet {
    return [v](TField& f) { TFactorySQL::SetFieldString(f, v); };
  };
  const auto whole = [](int64_t v) -> TSet {
    return [v](TField& f) { TFactorySQL::SetFieldInteger(f, v); };
  };
  const auto real = [](double v) -> TSet {
    return [v](TField& f) { TFactorySQL::SetFieldDouble(f, v); };
  };
  // Blank text, spaces, tabs and line breaks become NULL, while text with other characters keeps
  // its spaces. A zero number becomes NULL, including -0.0, which equals 0.0.
  const TCase cases[] = {
      {"text", "DESCR", text("abc"), "abc"},
      {"text kept untrimmed", "DESCR", text(" a "), " a "},
      {"quote", "DESCR", text("O'Brien"), "O'Brien"},
      {"empty text", "DESCR", text(""), Variant()},
      {"spaces", "DESCR", text("   "), Variant()},
      {"tabs and line breaks", "DESCR", text("\t\r\n "), Variant()},
      {"integer", "QTD", whole(5), 5},
      {"negative integer", "QTD", whole(-3), -3},
      {"zero", "QTD", whole(0), Variant()},
      {"double", "PRECO", real(2.5), 2.5},
      {"double zero", "PRECO", real(0.0), Variant()},
      {"negative zero", "PRECO", real(-0.0), Variant()},
  };
  int id = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own row, so a NULL from one case cannot pass for another's.
    ++id;
    // A value there before: the setter's NULL must replace it.
    db.Exec("insert into ITEM (ID, DESCR, QTD, PRECO) values (" + std::to_string(id) +
            ", 'old', 1, 1.5)");
    auto cds = TFactorySQL::getClientDataSet(*conn);
    // The update table and key fields tell ApplyUpdates which row of ITEM to write the edit back
    // to.
    cds->SetUpdateTable("ITEM");
    cds->SetKeyFields("ID");
    cds->SetCommandText("select * from ITEM where ID = :ID");
    cds->SetParam("ID", id);
    cds->Open();
    cds->Edit();
    c.set(cds->FieldByName(c.column));
    cds->Post();
    // Only after ApplyUpdates is the edit written to ITEM, where Scalar reads it.
    cds->ApplyUpdates(0);
    const Variant stored =
        Scalar(std::string("select ") + c.column + " from ITEM where ID = " + std::to_string(id));
    if (c.expected.IsNull())
      EXPECT_TRUE(stored.IsNull()) << stored.AsString();
    else
      EXPECT_EQ(stored.AsString(), c.expected.AsString());
  }
}

TEST_F(Factory, CopyTakesEveryWritableValue) {
  auto item = Item(7, "abc");
  item->SetPreco(1.25);
  item->SetIDCopia(3);
  auto copy = item->Copy();
  // Copy must return the same dynamic type, a TTestItem, or the cast gives nullptr.
  auto* c = dynamic_cast<TTestItem*>(copy.get());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->ID, 7);
  EXPECT_EQ(c->Nome, "ABC");
  EXPECT_DOUBLE_EQ(c->Preco, 1.25);
  EXPECT_EQ(c->IDCopia, 3);
}

// Separate processes draw keys from one counter at once: none is handed out twice.
class FactoryConcurrency : public Factory, public ::testing::WithParamInterface<const char*> {};

// Each process draws as a run would: in transactions of their own, in its own short
// transaction around each draw, or in transactions of their own while one of the caller's
// stays open (whatever that one does, the key stays drawn).
TEST_P(FactoryConcurrency, ProcessesNeverShareAKey) {
  // The counter starts at 1, so the workers' draws run from 2 onward.
  TFactorySQL::GetID("ITEM", "ID", *conn);  // counter row and table exist
  constexpr int Processes = 8, Draws = 500;
  std::vector<FILE*> pipes;
  for (int p = 0; p < Processes; ++p) {
    // Each worker gets the host, the database path, the draw count and the mode, and prints the
    // keys it draws on its output, which popen reads here.
    const std::string cmd = std::string(VARNHOLT_GETID_WORKER) + " '" + db.Host() + "' '" +
                            db.Path() + "' " + std::to_string(Draws) + " " + GetParam();
    FILE* f = popen(cmd.c_str(), "r");
    ASSERT_NE(f, nullptr);
    pipes.push_back(f);
  }
  std::multiset<int64_t> keys;
  for (FILE* f : pipes) {
    long long k = 0;
    while (fscanf(f, "%lld", &k) == 1) keys.insert(k);
    // A zero from pclose means the worker exited normally with status 0.
    EXPECT_EQ(pclose(f), 0);
  }
  EXPECT_EQ(keys.size(), static_cast<size_t>(Processes * Draws));
  // No duplicates: the set of distinct keys is as large as the multiset of all 4000.
  EXPECT_EQ(std::set<int64_t>(keys.begin(), keys.end()).size(), keys.size());
  // 1 + 8 × 500 = 4001, so every draw moved the counter exactly once.
  EXPECT_EQ(Scalar("select CONVALOR from CONTROLE where CONTABELA = 'ITEM'").AsInt64(),
            1 + Processes * Draws);
}

// The empty mode draws in a transaction of its own; "transacao" draws in the caller's transaction;
// "pedido" draws in a transaction of its own while one of the caller's stays open.
INSTANTIATE_TEST_SUITE_P(Modes, FactoryConcurrency, ::testing::Values("", "transacao", "pedido"),
                         [](const auto& i) {
                           const std::string mode = i.param;
                           return mode.empty()          ? std::string("OwnTransaction")
                                  : mode == "transacao" ? std::string("InTheCallersTransaction")
                                                        : std::string("OwnWhileTheCallersIsOpen");
                         });

}  // namespace
