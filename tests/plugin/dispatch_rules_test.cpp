// The four customer dispatch rules on the small fab: ordering, marks, answers
// and the message text.
#include <map>

#include "plugin/brevandil_fixture.h"

namespace brevandil_test {
namespace {

// Hands small priority lists to the loaded dispatcher and checks what a rule leaves behind: its
// answer, the order of the list and the message text. A test binds the fab with connect, then
// fills buffers with crowd, makes lots with lot and calls dispatch. Buffers filled after connect
// still count, so the dispatcher reads the fab's own lists rather than a snapshot. Attributes and
// due minutes are set by lot number in fab_.lots, which dispatch passes along.
constexpr int kCongestion = 11, kAttribute = 1, kNextQueue = 2, kSlack = 3;
constexpr int kHold = 0, kNoAction = 1, kPrintList = 2, kPrintMessage = 3;

struct SingleLotCase {
  int next_buffer;  // lots waiting at the lot's next tool set
  bool overdue;
  int answer;
};

// The limit is ten lots: 9 waiting lets the lot go, 10 holds it. In a one-lot list being overdue
// makes no difference, unlike in the longer lists below.
TEST_F(BrevandilTest, CongestionControlOfOneLotGoesByTheNextBuffer) {
  for (const SingleLotCase &c : {SingleLotCase{0, false, kPrintMessage},
                                 {9, false, kPrintMessage},
                                 {10, false, kHold},
                                 {10, true, kHold},
                                 {25, true, kHold}}) {
    SCOPED_TRACE(::testing::Message() << "next buffer " << c.next_buffer);
    // A new fab replaces the storage of the lists, so connect has to bind the dispatcher again
    // before crowd fills them.
    fab_ = SmallFab();
    connect();
    fab_.crowd(1, c.next_buffer);
    // Without SetTime the minute is 1, so an entry at -5000 is a wait of 5001, past the limit of
    // 720.
    PrioList list{fab_.lot(5, 0, c.overdue ? -5000 : 0)};
    EXPECT_EQ(dispatch(kCongestion, list), c.answer);
  }
}

TEST_F(BrevandilTest, CongestionControlPrintsMarksAgainstTheMinuteBeforeTheFirstSetTime) {
  connect();
  fab_.crowd(1, 9);
  // The wait is 1 - (-3) = 4. Tool set 7 is outside the fab and turns up only in the text;
  // crowding is judged at the lot's next step.
  PrioList list{fab_.lot(5, 0, -3)};
  ASSERT_EQ(dispatch(kCongestion, list, 7, 1), kPrintMessage);
  EXPECT_EQ(message(),
            "\nPrintout of prio 1 list at 1.\n5   111\n"
            "Lot 5 with attribute 111 and waiting time 4 is ready for process in toolset 7.\n\n");
}

TEST_F(BrevandilTest, CongestionControlLetsAnOverdueLotPassACrowdedToolset) {
  connect(720);
  set_time(4500);
  fab_.crowd(1, 12);
  // Both lots go next to the crowded tool set 1 and get mark 222. Lot 1 waited 500 minutes and lot
  // 2 waited 4500, over the limit of 720, so lot 2 moves to the front.
  PrioList list{fab_.lot(1, 0, 4000), fab_.lot(2, 0, 0)};
  ASSERT_EQ(dispatch(kCongestion, list, 0, 2), kPrintMessage);
  EXPECT_EQ(lot_numbers(list), (std::vector<int>{2, 1}));
  EXPECT_EQ(
      message(),
      "\nPrintout of prio 2 list at 4500.\n2   222\n1   222\n"
      "Lot 2 with attribute 222 and waiting time 4500 is ready for process in toolset 0.\n\n");
}

TEST_F(BrevandilTest, CongestionControlHoldsWhenEveryLotIsCrowdedAndNoneOverdue) {
  connect(720);
  set_time(4500);
  fab_.crowd(1, 10);
  fab_.crowd(2, 10);
  // Lot 1 goes on to tool set 2 and lot 2 to tool set 1, both holding ten; their waits of 500 and
  // 400 stay within 720.
  PrioList list{fab_.lot(1, 1, 4000), fab_.lot(2, 0, 4100)};
  EXPECT_EQ(dispatch(kCongestion, list), kHold);
  EXPECT_EQ(lot_numbers(list), (std::vector<int>{1, 2}));
}

TEST_F(BrevandilTest, CongestionControlPutsLotsWithAFreeWayFirst) {
  connect();
  fab_.crowd(1, 10);
  // Lot 1 goes to the crowded tool set 1; lot 3 is at its last step; lot 4's
  // next step is a marker, which has no buffer to be crowded.
  PrioList list{fab_.lot(1, 0), fab_.lot(3, 0, 0, 2), fab_.lot(4, 0, 0, 3)};
  ASSERT_EQ(dispatch(kCongestion, list), kPrintMessage);
  EXPECT_EQ(lot_numbers(list), (std::vector<int>{3, 4, 1}));
  EXPECT_NE(message().find("3   111\n4   111\n1   222\n"), std::string::npos) << message();
}

TEST_F(BrevandilTest, AttributeOrderIsStableAndPutsOverdueLotsFirst) {
  connect(720);
  set_time(1000);
  const std::map<int, int> attributes{{11, 5}, {12, 2}, {13, 2}, {14, 9}, {15, 7}};
  PrioList list{fab_.lot(11, 0, 960), fab_.lot(12, 0, 960), fab_.lot(13, 0, 960),
                fab_.lot(14, 0, 960)};
  // This also sets up the record of lot 15, which joins the list later; lot then leaves its
  // attribute 7 as it is.
  for (auto [lot, attribute] : attributes) fab_.lots[lot].attribute = attribute;

  ASSERT_EQ(dispatch(kAttribute, list, 2, 0), kPrintList);
  EXPECT_EQ(lot_numbers(list), (std::vector<int>{12, 13, 11, 14}));
  EXPECT_EQ(message(),
            "\nPrintout of prio 0 list at 1000.\n12   2\n13   2\n11   5\n14   9\n"
            "Lot 12 with attribute 2 and waiting time 40 is ready for process in toolset 2.\n\n");

  list.push_back(fab_.lot(15, 0, 100));  // waited 900 > 720 minutes
  ASSERT_EQ(dispatch(kAttribute, list, 2, 0), kPrintList);
  EXPECT_EQ(lot_numbers(list), (std::vector<int>{15, 12, 13, 11, 14}));
}

TEST_F(BrevandilTest, ShortestNextQueueFirstAndLotsAtTheirLastStepBeforeAll) {
  connect();
  fab_.crowd(1, 5);
  fab_.crowd(2, 1);
  PrioList list{fab_.lot(21, 0), fab_.lot(22, 1), fab_.lot(23, 0, 0, 2)};
  // The printout shows the attribute, not the sort key, so a 4 beside key 7 tells the two apart.
  fab_.lots[21].attribute = 4;
  ASSERT_EQ(dispatch(kNextQueue, list), kPrintMessage);
  // Keys: lot 23 at its last step 1, lot 22 (tool set 2 holds 1) 3, lot 21 (tool set 1 holds 5) 7.
  EXPECT_EQ(lot_numbers(list), (std::vector<int>{23, 22, 21}));
  EXPECT_NE(message().find("23   0\n22   0\n21   4\n"), std::string::npos) << message();
}

TEST_F(BrevandilTest, LeastSlackMarksOnlyTheDispatchersCopy) {
  connect();
  set_time(100);
  PrioList list{fab_.lot(31, 0), fab_.lot(32, 2), fab_.lot(33, 1)};
  // slack = due - time - raw process time + cumulative raw time after the current step
  fab_.lots[31].due = 500;  // 500 - 100 - 60 + 10 = 350
  fab_.lots[32].due = 300;  // 300 - 100 - 60 + 60 = 200
  fab_.lots[33].due = 50;   //  50 - 100 - 60 + 30 = -80
  for (int lot : {31, 32, 33}) fab_.lots[lot].raw_process_time = 60;

  ASSERT_EQ(dispatch(kSlack, list, 3, 1), kPrintMessage);
  EXPECT_EQ(lot_numbers(list), (std::vector<int>{33, 32, 31}));
  EXPECT_EQ(
      message(),
      "\nPrintout of prio 1 list at 100.\n33   -80\n32   200\n31   350\n"
      "Lot 33 with attribute -80 and waiting time 100 is ready for process in toolset 3.\n\n");
  for (const auto &[lot, record] : fab_.lots) EXPECT_EQ(record.dispatch_mark, 0) << lot;
}

TEST_F(BrevandilTest, ShortListsAndUnknownTypesAreLeftAlone) {
  connect();
  fab_.crowd(1, 3);
  PrioList printed{fab_.lot(1, 0)};
  ASSERT_EQ(dispatch(kCongestion, printed), kPrintMessage);
  // A real message has to exist first, so that a call that should do nothing is caught if it
  // clears or rewrites the text.
  const std::string last_message = message();

  for (int type : {kAttribute, kNextQueue, kSlack, 7}) {
    SCOPED_TRACE(type);
    PrioList one{fab_.lot(41, 0)};
    EXPECT_EQ(dispatch(type, one), kNoAction);
    EXPECT_EQ(lot_numbers(one), (std::vector<int>{41}));
  }
  PrioList several{fab_.lot(43, 0), fab_.lot(42, 0)};
  // With 9 against 0, an attribute sort would swap these two.
  fab_.lots[43].attribute = 9;
  EXPECT_EQ(dispatch(7, several), kNoAction);
  EXPECT_EQ(lot_numbers(several), (std::vector<int>{43, 42}));
  EXPECT_EQ(message(), last_message);
}

TEST_F(BrevandilTest, SortingMovesTheEnginesOwnNodes) {
  connect();
  PrioList list{fab_.lot(1, 0), fab_.lot(2, 0), fab_.lot(3, 0)};
  fab_.lots[1].attribute = 3;
  fab_.lots[2].attribute = 2;
  fab_.lots[3].attribute = 1;
  // Addresses are noted before the sort, because swapping token contents between nodes would give
  // the right lot order yet leave pointers to them on the wrong lots.
  std::map<int, const LotToken *> nodes;
  for (const LotToken &token : list) nodes[token.lot] = &token;

  dispatch(kAttribute, list);
  ASSERT_EQ(lot_numbers(list), (std::vector<int>{3, 2, 1}));
  for (const LotToken &token : list) EXPECT_EQ(&token, nodes[token.lot]);
}

TEST_F(BrevandilTest, LotsUnknownToTheEngineGetDefaultRecordsInTheCopyOnly) {
  connect();
  // Tokens are written out because lot would create records, and the map must stay empty. Lot 77
  // faces the crowded tool set 1; lot 78 has no known next step, so it counts as free and goes
  // first.
  PrioList list{LotToken{0, 0, 77, 1, 0}, LotToken{0, 0, 78, 99, 0}};  // 78: no run sheet
  fab_.crowd(1, 10);
  EXPECT_EQ(dispatch(kCongestion, list), kPrintMessage);
  EXPECT_EQ(lot_numbers(list), (std::vector<int>{78, 77}));
  EXPECT_TRUE(fab_.lots.empty());
}

}  // namespace
}  // namespace brevandil_test
