/*
 * Closes documents and removes a project in a fixture window, then checks which alerts the alerts
 * region holds and what each answer does to the documents. A request goes in through the RootView
 * or the projects model, the question appears in the region, and the answer is given by kind and
 * button index. The fake documents can be told to fail a save, which leads to a second alert.
 * Saves finish through the event loop, so events are processed before their outcome is read.
 */
#include "Tolva/tests/Window/RootViewTesting.h"

#include <gtest/gtest.h>

using namespace root_test;

TEST(AlertsRegion, AlertTextsAndButtonsInOrder) {
    using Role = AlertButton::Role;
    const TwoProjects data;
    RootFixture fixture(data.library());
    RootView& root = loadedWindow(fixture);
    // The last argument makes the document one with unsaved changes. plain.txt goes without it and
    // is closed with no question.
    const OpenDocument notes = fixture.documents->addFile(QStringLiteral("src/notes.md"), data.app.id, true);
    const OpenDocument plain = fixture.documents->addFile(QStringLiteral("plain.txt"), data.app.id);

    root.closeDocument(plain.id);
    EXPECT_TRUE(fixture.regions->alerts().alerts().isEmpty()) << "saved documents close at once";
    EXPECT_FALSE(fixture.documents->document(plain.id));

    root.closeDocument(notes.id);
    ASSERT_EQ(fixture.regions->alerts().alerts().size(), 1);
    EXPECT_EQ(fixture.regions->alerts().alerts().first(),
              (WindowAlert{WindowAlert::Kind::unsavedChanges,
                           QStringLiteral("Do you want to save the changes you made to “notes.md”?"),
                           QStringLiteral("Your changes will be lost if you don't save them."),
                           {{QStringLiteral("Save"), Role::plain},
                            {QStringLiteral("Don't Save"), Role::destructive},
                            {QStringLiteral("Cancel"), Role::cancel}}}));
    // The number is the button's place in the list above: 0 is Save, 1 is Don't Save and 2 is
    // Cancel.
    fixture.regions->alerts().answer(WindowAlert::Kind::unsavedChanges, 2);
    EXPECT_TRUE(fixture.regions->alerts().alerts().isEmpty());
    EXPECT_TRUE(fixture.documents->document(notes.id)) << "Cancel keeps it";

    // Saves of the listed documents fail from here on. The list is not cleared, yet Don't Save
    // still closes the document at the end, because it needs no save.
    fixture.documents->failing = {notes.id};
    root.closeDocument(notes.id);
    fixture.regions->alerts().answer(WindowAlert::Kind::unsavedChanges, 0);
    QCoreApplication::processEvents();
    ASSERT_EQ(fixture.regions->alerts().alerts().size(), 1);
    EXPECT_EQ(fixture.regions->alerts().alerts().first(), (WindowAlert{WindowAlert::Kind::saveFailed,
                                                                       QStringLiteral("Couldn't save “notes.md”."),
                                                                       {},
                                                                       {{QStringLiteral("OK"), Role::plain}}}));
    fixture.regions->alerts().answer(WindowAlert::Kind::saveFailed, 0);
    EXPECT_TRUE(fixture.regions->alerts().alerts().isEmpty());
    EXPECT_TRUE(fixture.documents->document(notes.id)) << "a failed save closes nothing";

    root.closeDocument(notes.id);
    fixture.regions->alerts().answer(WindowAlert::Kind::unsavedChanges, 1);
    EXPECT_FALSE(fixture.documents->document(notes.id)) << "Don't Save";
}

TEST(AlertsRegion, OrphanedDocumentsAreAskedAboutUntilSaved) {
    using Role = AlertButton::Role;
    const TwoProjects data;
    RootFixture fixture(data.library());
    RootView& root = loadedWindow(fixture);
    const OpenDocument a = fixture.documents->addFile(QStringLiteral("a.md"), data.docs.id, true);
    const OpenDocument b = fixture.documents->addFile(QStringLiteral("b.md"), data.docs.id, true);
    const OpenDocument c = fixture.documents->addFile(QStringLiteral("notes.md"), data.docs.id, true);
    const OpenDocument clean = fixture.documents->addFile(QStringLiteral("clean.md"), data.docs.id);
    settle(root);
    waitFor(fixture.projects->removeProject(data.docs.id));
    settle(root);
    EXPECT_FALSE(fixture.documents->document(clean.id)) << "closed with its project";
    // The documents with unsaved changes outlive their project in the order they were opened, and
    // one question covers all three. clean.md had nothing to lose and is not among them.
    EXPECT_EQ(root.orphanedDocuments(), (QList<QUuid>{a.id, b.id, c.id}));
    ASSERT_EQ(fixture.regions->alerts().alerts().size(), 1);
    EXPECT_EQ(fixture.regions->alerts().alerts().first(),
              (WindowAlert{
                  WindowAlert::Kind::orphanedDocuments,
                  QStringLiteral("Do you want to save the changes you made to 3 files?"),
                  QStringLiteral("The tabs were closed with their project. Your changes will be lost if "
                                 "you don't save them."),
                  {{QStringLiteral("Save"), Role::defaultAction}, {QStringLiteral("Don't Save"), Role::destructive}}}));

    // Only one of three saves fails: a and b are saved and leave the list, c stays. The question
    // that returns after the error therefore names the one file instead of a count.
    fixture.documents->failing = {c.id};
    fixture.regions->alerts().answer(WindowAlert::Kind::orphanedDocuments, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(fixture.documents->saved, (QList<QUuid>{a.id, b.id}));
    EXPECT_EQ(root.orphanedDocuments(), QList<QUuid>{c.id});
    ASSERT_EQ(fixture.regions->alerts().alerts().size(), 1) << "the save error keeps the question down";
    EXPECT_EQ(fixture.regions->alerts().alerts().first().kind, WindowAlert::Kind::saveFailed);
    fixture.regions->alerts().answer(WindowAlert::Kind::saveFailed, 0);
    ASSERT_EQ(fixture.regions->alerts().alerts().size(), 1);
    EXPECT_EQ(fixture.regions->alerts().alerts().first().title,
              QStringLiteral("Do you want to save the changes you made to “notes.md”?"));
    // There is no Cancel among this alert's buttons, and dismissing it leaves it up, so c can't be
    // left without a decision.
    fixture.regions->alerts().dismiss(WindowAlert::Kind::orphanedDocuments);
    EXPECT_EQ(fixture.regions->alerts().alerts().size(), 1) << "only its buttons close it";
    fixture.regions->alerts().answer(WindowAlert::Kind::orphanedDocuments, 1);
    EXPECT_TRUE(fixture.regions->alerts().alerts().isEmpty());
    // Empty means that a and b were closed by their save and c by Don't Save, even though saving c
    // would still fail.
    EXPECT_TRUE(fixture.documents->list.isEmpty());
}
