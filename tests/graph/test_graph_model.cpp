// The graph model: building, linking, deleting, counting and selecting voices and points, the
// schedule limits, the default schedule and duplication.
#include <string>

#include "GraphFixture.h"

using namespace graphtest;

namespace {

// The model needs no display: these cases build and walk lists only.
class GraphModel : public GraphModuleTest {};

// The start of a point is the sum of the durations before it, so durations 10, 10, 10 give 0, 10,
// 20. The last point's own duration doesn't show in the result, which is why the deletion cases
// compare the durations as well. The voice must not be null; one without points gives an empty
// vector.
std::vector<double> Starts(const SG_Voice *voice) {
  std::vector<double> out;
  double t = 0;
  for (const SG_DataPoint *p = voice->FirstDataPoint; p; p = p->NextDataPoint) {
    // Pushed before the addition: a point's own duration delays its successors, not itself.
    out.push_back(t);
    t += p->duration;
  }
  return out;
}

// With no list to join, the new voice starts numbering at 0 and stays detached. Adding it does not
// set the global head; that is left to the caller.
TEST_F(GraphModel, VoiceAppendedToNoListHasIdZeroAndIsNotTheHead) {
  SG_Voice *voice = SG_AddNewVoiceToEnd(nullptr, 2);
  ASSERT_NE(voice, nullptr);
  EXPECT_EQ(voice->ID, 0);
  EXPECT_EQ(voice->type, 2);
  EXPECT_EQ(voice->NextVoice, nullptr);
  EXPECT_EQ(voice->PrevVoice, nullptr);
  EXPECT_EQ(voice->FirstDataPoint, nullptr);
  EXPECT_EQ(voice->description, nullptr);
  EXPECT_EQ(SG_FirstVoice, nullptr);
  // Nothing links to this voice, so a walk from SG_FirstVoice can't reach it and the test has to
  // release it itself.
  SG_CleanupVoice(voice);
}

// Both calls pass the first point, although by the second call it is no longer the tail. The order
// 1, 2, 4 shows that the append goes to the end of the list and not directly behind the point it
// was given.
TEST_F(GraphModel, PointsAppendInOrderFromAnyPointOfTheVoice) {
  SG_Voice *voice = AddVoice({{1}});
  SG_DataPoint *first = voice->FirstDataPoint;
  SG_AddNewDataPointToEnd(first, voice, 2, 3, 0.1, 0.2, 300, 1);
  SG_DataPoint *third = SG_AddNewDataPointToEnd(first, voice, 4, 0, 0, 0, 0, 0);
  EXPECT_EQ(voice->FirstDataPoint, first);
  EXPECT_EQ(Durations(voice), (std::vector<double>{1, 2, 4}));
  const SG_DataPoint *second = first->NextDataPoint;
  // Beat frequency comes before the volumes and the base frequency comes last.
  EXPECT_EQ(second->beatfreq, 3);
  EXPECT_EQ(second->volume_left, 0.1);
  EXPECT_EQ(second->volume_right, 0.2);
  EXPECT_EQ(second->basefreq, 300);
  EXPECT_EQ(second->state, 1);
  EXPECT_EQ(third->x, 0);
  EXPECT_EQ(third->y, 0);
  ExpectConsistentLinks();
}

// The next ID comes from the last voice and not from the number of voices. After the middle
// deletion the IDs 0 and 2 remain; a count would hand out 2 again and leave two voices with the
// same ID, while following the last voice gives 3.
TEST_F(GraphModel, VoiceIdsFollowTheLastVoiceAndAreNeverReused) {
  AddVoice({{1}});
  AddVoice({{1}});
  AddVoice({{1}});
  ASSERT_EQ(VoiceIDs(), (std::vector<int>{0, 1, 2}));
  SG_DeleteVoice(VoiceAt(1));
  EXPECT_EQ(VoiceIDs(), (std::vector<int>{0, 2}));
  AddVoice({{1}});
  EXPECT_EQ(VoiceIDs(), (std::vector<int>{0, 2, 3}));
  ExpectConsistentLinks();
}

// The head is global, so deleting the voice it points to must move it on to the successor. A
// deletion that goes through raises both change flags, unlike the refused one in the next case.
TEST_F(GraphModel, DeletingTheFirstVoiceMakesItsSuccessorTheHead) {
  AddVoice({{1}, {2}});
  SG_Voice *second = AddVoice({{1}});
  SG_DeleteVoice(SG_FirstVoice);
  EXPECT_EQ(SG_FirstVoice, second);
  EXPECT_EQ(SG_VoiceCount(), 1);
  EXPECT_EQ(SG_DataHasChanged, 1);
  EXPECT_EQ(SG_GraphHasChanged, 1);
  ExpectConsistentLinks();
}

// A graph keeps at least one voice under this call. The refusal leaves the data flag at 0, and the
// error text is compared in full, line end included, so rewording the message breaks this case.
TEST_F(GraphModel, DeletingTheOnlyVoiceIsRefusedWithAnErrorLine) {
  SG_Voice *only = AddVoice({{1}});
  testing::internal::CaptureStderr();
  SG_DeleteVoice(only);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "ScheduleGUI: #Error# Deleting only voice not permitted\n");
  EXPECT_EQ(SG_FirstVoice, only);
  EXPECT_EQ(SG_VoiceCount(), 1);
  EXPECT_EQ(SG_DataHasChanged, 0);
}

struct DeletePointCase {
  // The index counts from 0. With dropTime 0 the deleted point's duration goes to its predecessor,
  // so later points keep their start times; with 1 the time is removed and later points move
  // earlier.
  const char *name;
  std::vector<double> durations;
  int index;
  int dropTime;
  std::vector<double> expected;
  std::vector<double> expectedStarts;
};

class GraphDeletePoint : public GraphModuleTest,
                         public testing::WithParamInterface<DeletePointCase> {};

TEST_P(GraphDeletePoint, LeavesTheRightDurations) {
  const DeletePointCase &c = GetParam();
  std::vector<Pt> points;
  // Just the duration is given; the other fields of Pt keep their defaults, as they play no part
  // here.
  for (double d : c.durations) points.push_back({d});
  SG_Voice *voice = AddVoice(points);
  SG_DeleteDataPoint(PointAt(voice, c.index), c.dropTime);
  EXPECT_EQ(Durations(voice), c.expected);
  EXPECT_EQ(Starts(voice), c.expectedStarts);
  EXPECT_EQ(SG_DataHasChanged, 0);  // callers set the flags
  ExpectConsistentLinks();
}

// Deleting the middle of 10, 10, 10 gives 20, 10 when its time is kept (the last point still
// starts at 20) and 10, 10 when it is dropped (the last point now starts at 10). A first point has
// no predecessor to take its time, so 5, 7 becomes 7 even with dropTime 0. The sole point of a
// voice is not deleted at all.
INSTANTIATE_TEST_SUITE_P(
    Cases, GraphDeletePoint,
    testing::Values(
        DeletePointCase{"MiddleKeepsLaterStarts", {10, 10, 10}, 1, 0, {20, 10}, {0, 20}},
        DeletePointCase{"MiddleDropsItsTime", {10, 10, 10}, 1, 1, {10, 10}, {0, 10}},
        DeletePointCase{"FirstLosesItsTime", {5, 7}, 0, 0, {7}, {0}},
        DeletePointCase{"LastGivesTimeToPrevious", {10, 10, 10}, 2, 0, {10, 20}, {0, 10}},
        DeletePointCase{"LastDropsItsTime", {10, 10, 10}, 2, 1, {10, 10}, {0, 10}},
        DeletePointCase{"OnlyPointStays", {4}, 0, 1, {4}, {0}}),
    [](const testing::TestParamInfo<DeletePointCase> &i) { return std::string(i.param.name); });

// SG_CurrentDataPoint refers to a point inside the list. Deleting that point has to clear it, or
// later code would follow a pointer to a point that is gone.
TEST_F(GraphModel, DeletingTheGrabbedPointForgetsIt) {
  SG_Voice *voice = AddVoice({{1}, {2}});
  SG_CurrentDataPoint = PointAt(voice, 1);
  SG_DeleteDataPoint(SG_CurrentDataPoint, 0);
  EXPECT_EQ(SG_CurrentDataPoint, nullptr);
}

// Points are told apart by their durations 1, 2, 3, 4.
struct SwapCase {
  const char *name;
  int a, b;
  // 1 when the points changed places, 0 when the call refused and left the order alone.
  int result;
  std::vector<double> order;
};

class GraphSwapLinks : public GraphModuleTest, public testing::WithParamInterface<SwapCase> {};

TEST_P(GraphSwapLinks, ExchangesPlaces) {
  const SwapCase &c = GetParam();
  SG_Voice *voice = AddVoice({{1}, {2}, {3}, {4}});
  EXPECT_EQ(SG_SwapLinks(PointAt(voice, c.a), PointAt(voice, c.b)), c.result);
  EXPECT_EQ(Durations(voice), c.order);
  // A swap that involves index 0 changes which point comes first, so the voice's head must follow
  // and the new first point must have no predecessor.
  EXPECT_EQ(voice->FirstDataPoint->PrevDataPoint, nullptr);
  ExpectConsistentLinks();
}

// Neighbours are the delicate case, because each one's links name the other; both argument orders
// must give 1, 3, 2, 4. Swapping last with first changes both ends of the list at once and leaves
// the middle 2, 3 as it was.
INSTANTIATE_TEST_SUITE_P(
    Cases, GraphSwapLinks,
    testing::Values(SwapCase{"AdjacentMiddle", 1, 2, 1, {1, 3, 2, 4}},
                    SwapCase{"AdjacentReversedArguments", 2, 1, 1, {1, 3, 2, 4}},
                    SwapCase{"FirstWithSecond", 0, 1, 1, {2, 1, 3, 4}},
                    SwapCase{"LastWithFirst", 3, 0, 1, {4, 2, 3, 1}},
                    SwapCase{"ApartInTheMiddle", 1, 3, 1, {1, 4, 3, 2}},
                    SwapCase{"SamePoint", 2, 2, 0, {1, 2, 3, 4}}),
    [](const testing::TestParamInfo<SwapCase> &i) { return std::string(i.param.name); });

TEST_F(GraphModel, SwapLinksRefusesNull) {
  SG_Voice *voice = AddVoice({{1}, {2}});
  EXPECT_EQ(SG_SwapLinks(nullptr, voice->FirstDataPoint), 0);
  EXPECT_EQ(SG_SwapLinks(voice->FirstDataPoint, nullptr), 0);
  EXPECT_EQ(Durations(voice), (std::vector<double>{1, 2}));
}

struct InsertCase {
  const char *name;
  int move, before;  // -1 for NULL
  // A point that already stands in front of its target counts as success (1), although nothing
  // moves; 0 is kept for refusals.
  int result;
  std::vector<double> order;
};

class GraphInsertLink : public GraphModuleTest, public testing::WithParamInterface<InsertCase> {};

TEST_P(GraphInsertLink, MovesAPointInFrontOfAnother) {
  const InsertCase &c = GetParam();
  SG_Voice *voice = AddVoice({{1}, {2}, {3}, {4}});
  // Both points are looked up before the call, so the indexes count in the original order. Moving
  // index 1 before index 3 takes out 2, leaving 1, 3, 4, and puts it in front of 4: 1, 3, 2, 4.
  SG_DataPoint *move = c.move < 0 ? nullptr : PointAt(voice, c.move);
  SG_DataPoint *before = c.before < 0 ? nullptr : PointAt(voice, c.before);
  EXPECT_EQ(SG_InsertLink(move, before), c.result);
  EXPECT_EQ(Durations(voice), c.order);
  ExpectConsistentLinks();
}

// The first place is protected in one direction: no point may be inserted before the head, but the
// head itself may move away, and then its successor becomes the new head.
INSTANTIATE_TEST_SUITE_P(
    Cases, GraphInsertLink,
    testing::Values(InsertCase{"LastToSecond", 3, 1, 1, {1, 4, 2, 3}},
                    InsertCase{"ForwardPastTheNext", 1, 3, 1, {1, 3, 2, 4}},
                    InsertCase{"AlreadyInPlace", 1, 2, 1, {1, 2, 3, 4}},
                    InsertCase{"BeforeTheFirstIsRefused", 2, 0, 0, {1, 2, 3, 4}},
                    InsertCase{"NullMoveIsRefused", -1, 2, 0, {1, 2, 3, 4}},
                    InsertCase{"NullTargetIsRefused", 2, -1, 0, {1, 2, 3, 4}},
                    InsertCase{"InFrontOfItselfIsRefused", 2, 2, 0, {1, 2, 3, 4}},
                    // Not a use the editor makes, but the voice's head must stay right.
                    InsertCase{"FirstPointMovesAndHeadFollows", 0, 2, 1, {2, 1, 3, 4}}),
    [](const testing::TestParamInfo<InsertCase> &i) { return std::string(i.param.name); });

TEST_F(GraphModel, CountsIncludeHiddenVoices) {
  AddVoice({{1, 0, 0, 0, 0, 1}, {1}});
  SG_Voice *hidden = AddVoice({{1, 0, 0, 0, 0, 1}, {1, 0, 0, 0, 0, 1}, {1}});
  hidden->hide = 1;
  AddVoice({{1}});
  // The counters start at -1, a value no count can have, so an output that is left unwritten fails
  // the checks.
  int voices = -1, withSelected = -1, points = -1, selected = -1;
  SG_CountAllData(&voices, &withSelected, &points, &selected);
  EXPECT_EQ(voices, 3);
  EXPECT_EQ(withSelected, 2);
  // The hidden voice contributes three of the points: 2 + 3 + 1 = 6. Selected points add up
  // likewise, 1 + 2 + 0 = 3.
  EXPECT_EQ(points, 6);
  EXPECT_EQ(selected, 3);
  EXPECT_EQ(SG_VoiceCount(), 3);

  int n = -1, s = -1;
  SG_CountVoiceDPs(hidden, &n, &s);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(s, 2);
  // n and s still hold 3 and 2 here, so the zeros prove that a null voice has its counts written
  // and not skipped.
  SG_CountVoiceDPs(nullptr, &n, &s);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(s, 0);
}

// The steps build on each other: each starts from the selection the previous one left, so their
// order matters. The return value is the voice that ends up selected, which need not be the one
// asked for.
TEST_F(GraphModel, SelectVoiceRules) {
  SG_Voice *a = AddVoice({{1}});
  SG_Voice *b = AddVoice({{1}});
  SG_Voice *c = AddVoice({{1}});

  // No voice selected and the first hidden: NULL picks the first visible one.
  a->hide = 1;
  EXPECT_EQ(SG_SelectVoice(nullptr), b);
  EXPECT_EQ(b->state, 1);

  // A visible voice becomes the only selected one.
  EXPECT_EQ(SG_SelectVoice(c), c);
  EXPECT_EQ(b->state, 0);
  EXPECT_EQ(c->state, 1);

  // A hidden voice is not selected; the answer is the voice already selected.
  a->state = 1;
  EXPECT_EQ(SG_SelectVoice(a), c);
  // The refused request still tidies up: the selected state set by hand on the hidden voice is
  // cleared.
  EXPECT_EQ(a->state, 0);

  // With every voice hidden and none selected there is no answer.
  c->state = 0;
  b->hide = c->hide = 1;
  EXPECT_EQ(SG_SelectVoice(nullptr), nullptr);
}

TEST_F(GraphModel, HidingTheSelectedVoiceMovesTheSelectionToTheFirstVisible) {
  SG_Voice *a = AddVoice({{1}});
  SG_Voice *b = AddVoice({{1, 0, 0, 0, 0, 1}, {1, 0, 0, 0, 0, 1}});
  SG_Voice *c = AddVoice({{1}});
  // Selecting has to come before hiding, because SG_SelectVoice turns down a hidden voice.
  SG_SelectVoice(b);
  c->state = 1;  // a visible voice kept as selected still gives way to the first voice
  b->hide = 1;
  SG_VoiceTestLegalSelection();
  EXPECT_EQ(b->state, 0);
  EXPECT_EQ(PointAt(b, 0)->state, 0);
  EXPECT_EQ(PointAt(b, 1)->state, 0);
  EXPECT_EQ(a->state, 1);
  EXPECT_EQ(c->state, 0);
}

// Here no hidden voice is selected, so the selection does not fall back to the first voice as in
// the case above. It stays with b, the earliest selected voice in list order, and a remains
// unselected.
TEST_F(GraphModel, LegalSelectionKeepsOnlyTheFirstSelectedVisibleVoice) {
  SG_Voice *a = AddVoice({{1}});
  SG_Voice *b = AddVoice({{1}});
  SG_Voice *c = AddVoice({{1}});
  b->state = c->state = 1;
  SG_VoiceTestLegalSelection();
  EXPECT_EQ(a->state, 0);
  EXPECT_EQ(b->state, 1);
  EXPECT_EQ(c->state, 0);
}

TEST_F(GraphModel, ScheduleLimitsAndTheirFloors) {
  // An empty graph yields 0.001 for each limit instead of zero.
  SG_GetScheduleLimits();
  EXPECT_EQ(SG_TotalScheduleDuration, 0.001);
  EXPECT_EQ(SG_MaxScheduleBeatfrequency, 0.001);
  EXPECT_EQ(SG_MaxScheduleBasefrequency, 0.001);

  // Negative frequencies never raise the maxima; a hidden voice still counts.
  AddVoice({{10, -5, 0, 0, -100}});
  SG_GetScheduleLimits();
  EXPECT_EQ(SG_TotalScheduleDuration, 10);
  EXPECT_EQ(SG_MaxScheduleBeatfrequency, 0.001);
  EXPECT_EQ(SG_MaxScheduleBasefrequency, 0.001);

  // The total is the length of the longest voice, 20 + 25 = 45 against 10, and not the sum over
  // voices. The two maxima are found independently: 7 comes from the first of these points and 500
  // from the second.
  SG_Voice *hidden = AddVoice({{20, 7, 0, 0, 300}, {25, 2, 0, 0, 500}});
  hidden->hide = 1;
  SG_GetScheduleLimits();
  EXPECT_EQ(SG_TotalScheduleDuration, 45);
  EXPECT_EQ(SG_MaxScheduleBeatfrequency, 7);
  EXPECT_EQ(SG_MaxScheduleBasefrequency, 500);
}

TEST_F(GraphModel, DefaultScheduleOfOneVoice) {
  AddVoice({{5}, {6}});
  // Both buffers and the selection box are filled first, so that the null pointers and the 0
  // checked below show a real reset by the call.
  ASSERT_EQ(SG_AllocateBackupData(&SG_CopyPaste, 1, 1), 1);
  ASSERT_EQ(SG_AllocateBackupData(&SG_UndoRedo, 1, 1), 1);
  SG_SelectionBox = 1;

  SG_Voice *selected = SG_SetupDefaultDataPoints(1);
  ASSERT_EQ(SG_VoiceCount(), 1);
  EXPECT_EQ(selected, SG_FirstVoice);
  EXPECT_EQ(selected->state, 1);
  EXPECT_EQ(selected->type, 0);
  EXPECT_STREQ(selected->description, "Voice 0");
  const SG_DataPoint *p = selected->FirstDataPoint;
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->NextDataPoint, nullptr);
  EXPECT_EQ(p->duration, 1);
  EXPECT_EQ(p->beatfreq, 1);
  EXPECT_EQ(p->basefreq, 40);
  EXPECT_EQ(p->volume_left, 0.1);
  EXPECT_EQ(p->volume_right, 0.1);
  EXPECT_EQ(p->state, 0);
  EXPECT_EQ(SG_TotalScheduleDuration, 1);
  EXPECT_EQ(SG_SelectionBox, 0);
  EXPECT_EQ(SG_CopyPaste.DPdata, nullptr);
  EXPECT_EQ(SG_UndoRedo.DPdata, nullptr);
  // A new document is new to the engine and to the voices panel.
  EXPECT_EQ(SG_DataHasChanged, 1);
  EXPECT_EQ(SG_GraphHasChanged, 1);
}

TEST_F(GraphModel, DefaultScheduleOfThreeVoicesAddsPinkNoise) {
  SG_SetupDefaultDataPoints(3);
  ASSERT_EQ(SG_VoiceCount(), 3);
  EXPECT_EQ(VoiceIDs(), (std::vector<int>{0, 1, 2}));
  // Starts at 1, since voice 0 is the tone voice covered by the case above.
  for (int i = 1; i < 3; ++i) {
    const SG_Voice *v = VoiceAt(i);
    EXPECT_EQ(v->type, 1);
    EXPECT_STREQ(v->description, "Pink Noise Voice");
    EXPECT_EQ(v->FirstDataPoint->beatfreq, 0);
    EXPECT_EQ(v->FirstDataPoint->basefreq, 0);
    EXPECT_EQ(v->FirstDataPoint->volume_left, 0.1);
  }
  ExpectConsistentLinks();
}

// Asking for no voices still discards the old schedule and recomputes the limits, so the total
// drops from 5 to its floor.
TEST_F(GraphModel, DefaultScheduleOfNoVoicesIsEmpty) {
  AddVoice({{5}});
  EXPECT_EQ(SG_SetupDefaultDataPoints(0), nullptr);
  EXPECT_EQ(SG_FirstVoice, nullptr);
  EXPECT_EQ(SG_TotalScheduleDuration, 0.001);
}

// The source stands between two other voices, so copying the first or the last one by mistake
// would show. Points are copied with their selected state, but the new voice itself starts
// unselected, visible and unmuted, even though the source is muted.
TEST_F(GraphModel, DuplicatingCopiesTheSelectedVoice) {
  AddVoice({{1}});
  SG_Voice *source = AddVoice({{2, 3, 0.2, 0.3, 400, 1}, {5, 6, 0.7, 0.8, 900, 0}}, 1);
  SG_StringAllocateAndCopy(&source->description, "rain");
  source->mute = 1;
  AddVoice({{1}});
  SG_SelectVoice(source);

  SG_DuplicateSelectedVoice();
  ASSERT_EQ(SG_VoiceCount(), 4);
  const SG_Voice *copy = VoiceAt(3);
  EXPECT_EQ(copy->ID, 3);
  EXPECT_EQ(copy->type, 1);
  EXPECT_STREQ(copy->description, "rain");
  // The text must be equal but stored separately; with a shared string, replacing one voice's
  // description would pull it away from the other.
  EXPECT_NE(copy->description, source->description);
  EXPECT_EQ(copy->state, 0);
  EXPECT_EQ(copy->hide, 0);
  EXPECT_EQ(copy->mute, 0);
  ASSERT_EQ(Durations(copy), (std::vector<double>{2, 5}));
  const SG_DataPoint *p = PointAt(const_cast<SG_Voice *>(copy), 0);
  EXPECT_EQ(p->beatfreq, 3);
  EXPECT_EQ(p->volume_left, 0.2);
  EXPECT_EQ(p->volume_right, 0.3);
  EXPECT_EQ(p->basefreq, 400);
  EXPECT_EQ(p->state, 1);
  EXPECT_EQ(p->NextDataPoint->state, 0);
  EXPECT_EQ(SG_DataHasChanged, 1);
  EXPECT_EQ(SG_GraphHasChanged, 1);
  ExpectConsistentLinks();
}

// With no visible voice there is nothing to select and so nothing to duplicate; the data flag
// stays 0 because the schedule is unchanged.
TEST_F(GraphModel, DuplicatingWithEveryVoiceHiddenDoesNothing) {
  SG_Voice *only = AddVoice({{1}});
  only->hide = 1;
  SG_DuplicateSelectedVoice();
  EXPECT_EQ(SG_VoiceCount(), 1);
  EXPECT_EQ(SG_DataHasChanged, 0);
}

TEST_F(GraphModel, StringCopyReplacesFreesAndSurvivesItsOwnText) {
  // Must start as null, because the function replaces whatever string the pointer already holds. A
  // null source produces an empty string, not a null pointer.
  char *s = nullptr;
  EXPECT_STREQ(SG_StringAllocateAndCopy(&s, nullptr), "");
  EXPECT_STREQ(SG_StringAllocateAndCopy(&s, "first"), "first");
  EXPECT_STREQ(s, "first");
  // The source may be the string being replaced.
  EXPECT_STREQ(SG_StringAllocateAndCopy(&s, s), "first");
  // The caller owns the final string and releases it with GLib's g_free.
  g_free(s);
}

TEST_F(GraphModel, CleanupEmptiesGraphAndBuffers) {
  AddVoice({{1}, {2}});
  // Both buffers are allocated beforehand, so the null checks after the cleanup are not met by
  // buffers that were empty all along.
  ASSERT_EQ(SG_AllocateBackupData(&SG_UndoRedo, 1, 2), 1);
  ASSERT_EQ(SG_AllocateBackupData(&SG_CopyPaste, 1, 2), 1);
  SG_Cleanup();
  EXPECT_EQ(SG_FirstVoice, nullptr);
  EXPECT_EQ(SG_UndoRedo.DPdata, nullptr);
  EXPECT_EQ(SG_UndoRedo.Voice, nullptr);
  EXPECT_EQ(SG_CopyPaste.DPdata, nullptr);
  EXPECT_EQ(SG_pixmap, nullptr);
}

}  // namespace
