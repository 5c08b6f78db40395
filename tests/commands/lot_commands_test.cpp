// Lot commands on a hand-built fab: refusals and their texts, what each
// command changes at once, and the actions it leaves for the lot mover.
#include "api/lot_commands.h"

#include "command_fixture.h"

namespace {

using tavrin::kLocationReady;
using tavrin::kLocationScrap;
using tavrin::kLocationStored;
using tavrin::LotAction;

// What a lot command does depends on the location in the lot status table and on whether the lot's
// token is found in a buffer, in storage or nowhere. Buffered lots are changed at once, lots at
// work get an action queued in the lot mover, and retrieved lots pass from its stored_lots to its
// returned_lots. The tests set up these places by hand with place and buffer_lot, call one command
// and compare the lists, the notices and the log.
class LotCommandTest : public tavrin_test::CommandTest {
 protected:
  // Flattens the lot mover's queued actions into lot and kind pairs, in container order, so that
  // several actions for one lot can be compared in a single expectation.
  std::vector<std::pair<std::int32_t, LotAction::Kind>> actions() const {
    std::vector<std::pair<std::int32_t, LotAction::Kind>> out;
    for (const auto &[lot, action] : tavrin::engine().fab.lot_mover.pending_lot_actions) {
      out.emplace_back(lot, action.kind);
    }
    return out;
  }
};

// The answer is the status table's location as it stands, either a tool set number or a state
// code. A lot without an entry gives -1 and a warning, as a status message in remote mode and as a
// box otherwise.
TEST_F(LotCommandTest, FindLotAnswersTheLocationOrWarns) {
  place(4, 1);
  place(5, kLocationStored);
  place(6, kLocationScrap);
  EXPECT_EQ(tavrin::find_lot(4), 1);
  EXPECT_EQ(tavrin::find_lot(5), kLocationStored);
  EXPECT_EQ(tavrin::find_lot(6), kLocationScrap);
  EXPECT_TRUE(host.messages.empty());
  EXPECT_EQ(tavrin::find_lot(7), -1);
  EXPECT_EQ(statuses(), std::vector<std::string>{"Lot no. 7 not available!"});
  tavrin::engine().host.remote_mode = false;
  EXPECT_EQ(tavrin::find_lot(8), -1);
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].title, "Tavrin Warning");
  EXPECT_EQ(host.boxes[0].text, "Lot no. 8 not available!");
  EXPECT_EQ(host.boxes[0].style, TAVRIN_MB_OK | TAVRIN_MB_ICONWARNING);
}

TEST_F(LotCommandTest, RefusalsLeaveEverythingAsItWas) {
  place(2, kLocationReady);
  place(3, kLocationScrap);
  place(4, kLocationStored);
  buffer_lot(5, 0, 0);
  struct Case {
    const char *name;
    int (*command)(std::int32_t, std::int32_t);
    std::int32_t lot, value;
    std::string text;
  };
  // These lambdas capture nothing, so they convert to the plain function pointer in Case. Store
  // and retrieve ignore the second argument, which lets commands of different arity share one
  // table.
  auto prio = [](std::int32_t lot, std::int32_t p) { return tavrin::change_prio(lot, p); };
  auto store = [](std::int32_t lot, std::int32_t) { return tavrin::store_lot(lot); };
  auto retrieve = [](std::int32_t lot, std::int32_t) { return tavrin::retrieve_lot(lot); };
  // The rows also fix the order of the checks. Lot 2 is finished and class 3 is invalid, yet the
  // text is "Lot ready!", so the lot's state is tested before the class.
  const Case cases[] = {
      {"prio of unknown lot", prio, 9, 0, "Lot no. 9 not available!"},
      {"prio of finished lot", prio, 2, 1, "Lot ready!"},
      {"bad class of finished lot", prio, 2, 3, "Lot ready!"},
      {"bad class of scrapped lot", prio, 3, -1, "Lot ready!"},
      {"class 3", prio, 5, 3, "Only priority levels 0, 1, 2 are available!"},
      {"class -1", prio, 5, -1, "Only priority levels 0, 1, 2 are available!"},
      {"stored lot to class 0", prio, 4, 0,
       "Lot no. 4 is stored.\nPlease retrieve lot before changing priority!"},
      {"store unknown lot", store, 9, 0, "Lot no. 9 not available!"},
      {"store finished lot", store, 2, 0, "Lot is ready!"},
      {"store stored lot", store, 4, 0, "Lot is already stored!"},
      {"retrieve unknown lot", retrieve, 9, 0, "Lot no. 9 not available!"},
      {"retrieve scrapped lot", retrieve, 3, 0, "Lot is ready!"},
      {"retrieve lot in a buffer", retrieve, 5, 0, "Lot already in process!"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    host.messages.clear();
    EXPECT_EQ(c.command(c.lot, c.value), -1);
    EXPECT_EQ(statuses(), std::vector<std::string>{c.text});
  }
  // Lot 5 was the target of three refused commands, so it must still be in class 0 with its old
  // priority, and nothing may be left for the lot mover to carry out later.
  EXPECT_EQ(lots_in(0, 0), std::vector<std::int32_t>{5});
  EXPECT_EQ(queue(0).prio_lists[0].front().prio, 0);
  EXPECT_TRUE(tavrin::engine().fab.lot_mover.pending_lot_actions.empty());
  EXPECT_FALSE(tavrin::engine().fab.lot_mover.pending_actions_present);
  EXPECT_TRUE(tavrin::engine().fab.lot_mover.returned_lots.empty());
}

TEST_F(LotCommandTest, ChangePrioMovesABufferedLot) {
  buffer_lot(1, 1, 0);
  buffer_lot(2, 1, 1);
  buffer_lot(3, 1, 2);
  buffer_lot(4, 1, 0);
  buffer_lot(5, 1, 1);
  struct Case {
    std::int32_t lot, prio;
    std::vector<std::int32_t> list0, list1, list2;
    std::int32_t ready_time;
  };
  // The rows build on each other: each one starts from the lists the previous row left. Lot 2, for
  // example, joins behind 1 and 4, and lot 3 then joins behind lot 2. Reordering or removing a row
  // changes the expected lists of those after it.
  const Case cases[] = {
      {4, 0, {1, 4}, {2, 5}, {3}, 7},    // own class: keeps its place
      {2, 0, {1, 4, 2}, {5}, {3}, 300},  // from class 1: ready now
      {3, 0, {1, 4, 2, 3}, {5}, {}, 7},  // from class 2: keeps its ready time
      {1, 2, {4, 2, 3}, {5}, {1}, 7},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.lot);
    host.messages.clear();
    ASSERT_EQ(tavrin::change_prio(c.lot, c.prio), 0);
    EXPECT_EQ(lots_in(1, 0), c.list0);
    EXPECT_EQ(lots_in(1, 1), c.list1);
    EXPECT_EQ(lots_in(1, 2), c.list2);
    // The list comparisons above have already shown that the lot is in this class, so the loop is
    // sure to reach its token and check the values it carries.
    for (const auto &token : queue(1).prio_lists[c.prio]) {
      if (token.lot != c.lot) continue;
      EXPECT_EQ(token.prio, c.prio);
      EXPECT_EQ(token.ready_time, c.ready_time);
    }
    EXPECT_EQ(tavrin::engine().lots.lot_status[c.lot].prio, c.prio);
    const std::string text = "Buffered lot no. " + std::to_string(c.lot) + " has Prio " +
                             std::to_string(c.prio) + " since 300";
    EXPECT_EQ(statuses(), std::vector<std::string>{text});
  }
  EXPECT_TRUE(tavrin::engine().fab.lot_mover.pending_lot_actions.empty());
  EXPECT_EQ(console(),
            "Buffered lot no. 4 has Prio 0 since 300\nBuffered lot no. 2 has Prio 0 since 300\n"
            "Buffered lot no. 3 has Prio 0 since 300\nBuffered lot no. 1 has Prio 2 since 300\n");
}

TEST_F(LotCommandTest, ChangePrioReordersAnOrderedList) {
  // Earliest due date first: the moved lot lands by its due date, not at the end.
  queue(0).params.rule = 4;
  queue(0).params.rule_active = true;
  queue(0).ordering = tavrin::DispatchRule::kEarliestDueDate;
  // buffer_lot puts no due date on the token, so the order has to come from these lot_map entries.
  // With 500, 900 and 100 for lots 1, 2 and 3, the moved lot 3 goes to the front of class 0.
  tavrin::engine().lots.lot_map[1].due = 500;
  tavrin::engine().lots.lot_map[2].due = 900;
  tavrin::engine().lots.lot_map[3].due = 100;
  buffer_lot(1, 0, 0);
  buffer_lot(2, 0, 0);
  buffer_lot(3, 0, 2);
  ASSERT_EQ(tavrin::change_prio(3, 0), 0);
  EXPECT_EQ(lots_in(0, 0), (std::vector<std::int32_t>{3, 1, 2}));
}

TEST_F(LotCommandTest, CommandsOnLotsAtWorkWaitForTheirNextMove) {
  // The status names tool set 0 but no token is in its lists. That combination is what marks a lot
  // as being at work and makes the commands queue an action instead of acting at once.
  place(7, 0);  // being processed on tool set 0: in no buffer
  tavrin::engine().config.no_out = true;
  ASSERT_EQ(tavrin::change_prio(7, 1), 0);
  ASSERT_EQ(tavrin::store_lot(7), 0);
  ASSERT_EQ(tavrin::store_lot(7), 0);  // a second store adds a second action
  EXPECT_EQ(tavrin::find_lot(7), 0);   // still where it works
  EXPECT_EQ(actions(),
            (std::vector<std::pair<std::int32_t, LotAction::Kind>>{{7, LotAction::Kind::kSetPrio},
                                                                   {7, LotAction::Kind::kStore},
                                                                   {7, LotAction::Kind::kStore}}));
  // The first queued action is the priority change, and it must carry the new class because the
  // token can't be updated yet.
  EXPECT_EQ(tavrin::engine().fab.lot_mover.pending_lot_actions.begin()->second.prio, 1);
  // The flag has to be set together with the queued actions; the refusal test expects it false
  // when the queue is empty.
  EXPECT_TRUE(tavrin::engine().fab.lot_mover.pending_actions_present);
  EXPECT_EQ(statuses(),
            (std::vector<std::string>{"Lot no. 7 has Prio 1 since 300",
                                      "Lot no. 7 is stored at 300", "Lot no. 7 is stored at 300"}));
  EXPECT_EQ(console(), "");  // -no_out keeps the notices off the console log
}

TEST_F(LotCommandTest, RetrieveReturnsAStoredLot) {
  // Retrieval needs two things to agree: the status must say stored, and the lot mover must hold
  // the token under the same lot number.
  place(7, kLocationStored);
  tavrin::LotToken token;
  token.lot = 7;
  token.step = 2;
  tavrin::engine().fab.lot_mover.stored_lots[7] = token;
  ASSERT_EQ(tavrin::retrieve_lot(7), 0);
  ASSERT_EQ(tavrin::engine().fab.lot_mover.returned_lots.size(), 1u);
  // Comparing the whole token shows that the lot returns with the step it was stored at, here 2,
  // and not at the start of its route.
  EXPECT_EQ(tavrin::engine().fab.lot_mover.returned_lots.front(), token);
  EXPECT_TRUE(tavrin::engine().fab.lot_mover.stored_lots.empty());
  EXPECT_EQ(statuses(), std::vector<std::string>{"Lot no. 7 is is returned for processing at 300"});
  EXPECT_EQ(console(), "Lot no. 7 is is returned for processing at 300\n");
}

// The status says stored but stored_lots has no token for the lot. The command then fails with -1,
// logs both the missing lot and the failed return, and shows only the second text in the box.
TEST_F(LotCommandTest, RetrieveOfALotMissingFromStorage) {
  place(7, kLocationStored);
  tavrin::engine().host.remote_mode = false;
  EXPECT_EQ(tavrin::retrieve_lot(7), -1);
  EXPECT_EQ(console(), "Lot 7 not found !\n\nCould not return lot!\n");
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].title, "Tavrin Error");
  EXPECT_EQ(host.boxes[0].text, "Could not return lot!");
  EXPECT_EQ(host.boxes[0].style, TAVRIN_MB_OK | TAVRIN_MB_ICONWARNING);
}

// no_out silences the notices of accepted commands, but this refusal is still logged, with a blank
// line in front.
TEST_F(LotCommandTest, RetrieveOfALotInProcessWritesTheConsoleEvenWithNoOut) {
  tavrin::engine().config.no_out = true;
  place(7, 1);
  EXPECT_EQ(tavrin::retrieve_lot(7), -1);
  EXPECT_EQ(console(), "\nLot already in process!\n");
}

}  // namespace
