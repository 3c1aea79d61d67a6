"""A generated history of a team on three workstations and a hub, through vlm-cmd.

From a seed, a sequence of steps of what a team does: records made, changed, deleted and
moved to another parent (also a grandchild, twice in a row, and back); unique values taken,
given up, swapped and taken back; versions saved; pushes; pulls with random answers to the
preview's conflicts (keep mine, take theirs, exclusions); restarts of a workstation's
program on the same files. Relations and unique keys are read from the schema of a real
project file; records, parents and key holders are picked from what the files hold.

After every step the program answers only with a documented refusal, which the test
follows by the way out its message offers (pull again, answer the conflict, save first,
drop an exclusion, change the code of one's own record). Anything else is a failure: a raw
database error, a refusal that comes back after its way out was taken, a crash, a pull whose
apply asks other questions than its preview shows (checked at every pull: the apply given no
answer asks exactly the preview's questions, less the excluded records'). After every
step, the workstation that acted, if it knows the hub's last revision, holds every record as
the hub does, or as its own work not yet in the hub has it, or excluded by one of its pulls: a
difference is caught where it begins, not after the settling. In the team's world an aimed
pull, where it brings deletes and moves together, excludes a moved record, at times a deleted
one besides (a step kind of its own, so the named cases replay as they were found); a mixed pull
excludes records beneath a parent the same pull deletes or moves, that parent, or one of a
user's incoming roles. In the team's world, after every step every user holds a role on the
workstation and the hub, and no push sets aside a version whose author is an active
administrator of the hub that nothing before it in the push changed. At the end
everyone pulls and pushes until nothing moves; then every tracked table is equal on the
three workstations and the hub, stamps included, and every change a workstation saved is
readable in its record's history, or its record's delete is.

Two worlds. The first (NAMED's cases were found there) has the administrator alone acting
through the generic record commands. The team's world, where the fixed seeds run, draws what a
team does besides:
- who acts: the administrator, a second administrator, a project manager, a safety engineer
  and a team member sign in and answer the previews; users are made, their roles changed, the
  administrator role given and taken, users deactivated and made active again, passwords set.
  A refusal a role gets by right ("auth.forbidden") is a documented refusal. A version whose
  user or role change the hub would refuse from its author is set aside by the push: an
  administrator of that workstation reads them and redoes or drops one, and before the final
  checks redoes or drops every one left. A user the administrator changes and leaves unsaved
  signs in at once and acts, saves and pushes ("handover"); users are made and changed with no
  role, which is refused, and an administrator demotes themself or another ("roles_edge");
- what: every tracked table of the schema, those the generic commands cannot make (devices of
  a SIF, components, document subtypes, verifications, attachments, the safety documents, the
  project, the risk matrix, the LOPA targets) made in the set-up and by the commands below;
- how: status, number, date and flag columns through the workflow commands (SRS, documents,
  change requests, programs, verifications, validations, bypasses, failures, safety documents),
  the commands that make several records at once (promotion of a HAZOP entry, copy of a SIF, SIF
  from a C&E matrix, SRS from a SIF, device from the library, new program version, verification),
  attachments, and codes the program numbers, which two workstations may number alike;
- faults and timing: the program killed (SIGKILL) inside a push or a pull, then the same
  command again; workstation c's clock hours ahead; a fourth workstation d cloned late.
At its end, besides the checks above: every user's roles are equal everywhere; no code is held
by two records unless a pull's preview named it; every workstation saves new work, pushes it,
and every other receives it.

Steps are literals (workstation, kind, seed of the step's own choices), so a failing
sequence can be shrunk and pasted into NAMED_TEAM. Longer runs: `make sync-generativo SEED=7
STEPS=200` (DURATA=seconds keeps drawing seeds until then, MONDO=classico the first world); the
environment variables VLM_GEN_SEED, VLM_GEN_STEPS, VLM_GEN_DURATA, VLM_GEN_MONDO do the same on
this file. `make test` runs the cases (fixed seeds and named shapes) as several tests, each
every n-th case from the k-th (VLM_E2E_PARTE="k/n")."""
import collections
import json
import os
import random
import re
import select
import shutil
import sqlite3
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from driver import VlmCmd, in_parte  # noqa: E402
from test_sync import PASSWORD  # noqa: E402
from test_sync_matrice import rows_by_uid  # noqa: E402
from test_sync_sospese import version_states_wrong  # noqa: E402
from test_sync_unici import comparable, unique_keys  # noqa: E402

# The cases are the turns of a loop: each share takes its own (driver.in_parte).
CASI_DIVISI = True
NAMES = ("a", "b", "c")
# Answers of the local edits: (command, table, "ok" or the refusal's key) -> how many
# (printed with VLM_GEN_STATS=1, to see what a search drew).
STATS = collections.Counter()
SYSTEM = {"id", "global_uid", "created_at", "updated_at", "created_by", "updated_by"}
ROLES = ["project_manager", "safety_engineer", "team_member"]
# Codes whose form the application's rules fix (a code of another form is refused).
CODES = {"hazard_id": "HZ{:03d}", "sif_id": "SIF{:03d}"}

# The team's world: its users besides the administrator (uid -> roles), each able to sign in
# on every workstation, and the passwords a step sets (a sign-in tries each).
TEAM = {"vice": ["amministratore"], "capo": ["project_manager"], "sicuro": ["safety_engineer"],
        "membro": ["team_member"]}
PASSWORDS = ("password-lunga", "password-nuova")
ALL_ROLES = ["amministratore"] + ROLES
# Business codes, unique by rule and not by the schema: table -> the columns a code is unique
# over (a node's number within its study).
CODE_COLUMNS = {"hazard": ("hazard_id",), "hazop_study": ("study_id",), "hazop_node": ("study_id", "node_number"),
                "lopa_scenario": ("scenario_id",), "srs": ("document_number",), "document": ("document_number",),
                "ce_matrix": ("matrix_id",), "sif": ("sif_id",), "cyber_zone": ("code",),
                "modification_request": ("request_number",)}
# Document subtypes: table -> document_type of the document it extends.
SUBTYPES = {"document_procedure": "procedure", "document_fsmp": "fsmp", "document_io_list": "io_list",
            "document_certificate": "certificate", "document_manual": "manual", "document_drawing": "drawing"}
# A killed holder leaves the hub's lock behind: it goes stale quickly here, and the next taker
# waits long enough to see it go.
HUB_TIMES = {"VLM_PROVA_HUB": "pausa=20,stale=300"}
# Every pull checks the rule it ends by: each record it touched, and each beneath or referring
# to one, is as the hub holds it, the workstation's own unpushed work, or an exclusion kept as it
# is here. The test driver fails a breach ("sync.pull_unequal") instead of repairing it.
RULE = {"VLM_PROVA_REGOLA": "1"}
# Workstation c's clock is this far ahead of the file server's in the team's world.
CLOCK_OFF_MS = 3 * 3600 * 1000

# Fixed seeds of `make test`, in the team's world: (seed, steps).
SEEDS = [(s, 50) for s in range(1, 25)]

# Seeds on which a fault is still open (each also kept, shrunk, in OPEN below): run by
# `make sync-aperti` (VLM_GEN_APERTI=1), not in `make test`.
OPEN_SEEDS = []

# Shapes the generator found, shrunk, kept as cases (each fault described as found, now
# mended): name -> steps.
NAMED = {
    # Two setting keys swapped within one unpushed version: every push is refused
    # ("sync.push_collides"), also after the pull its message asks for.
    "setting_keys_swapped_in_one_version": [("c", "key", 242625)],
    # An SRS revision moved to the SRS of a SIF another workstation deleted, and back, in two
    # versions: the pull meets the move in between ("sync.missing_reference").
    "moved_there_and_back_against_a_delete": [("c", "delete", 380200), ("a", "move", 901826)],
    # C moves an SRS comment beneath the SRS of a SIF and pushes; A deletes that SIF and keeps
    # its delete ("keep mine"): every push of A is refused ("sync.delete_removes_saved"),
    # naming the comment with an empty label.
    "moved_two_levels_beneath_a_delete_kept_here": [
        ("c", "move", 215924), ("a", "create", 149112), ("a", "pull", 73871), ("c", "push", 478319),
        ("a", "delete", 742481), ("a", "push", 985430)],
    # A user's roles changed: the role given up vanishes on the other workstations with no
    # delete in their history (the delete and the new role travel as one update).
    "role_given_up_leaves_no_delete_on_record": [("b", "key", 56576)],
    # A user's role given up and taken again in one push: the role comes back as another
    # record on the same row, and the other workstations wrote one update of it, so the
    # record given up was gone with no delete on record.
    "role_given_up_and_taken_again": [("c", "key", 430557), ("c", "key", 697837)],
    # A document-SIF link moved on two workstations, its document on one, its SIF on the
    # other: the two changes merged without a conflict into the pair of another link, and
    # every pull was refused ("sync.pull_collides", the link named by a bare identifier)
    # though no record of this workstation held the pair; the same with an application
    # program link.
    "link_moved_on_two_workstations": [("b", "key", 398055), ("c", "key", 412719)],
    # B deletes a SIF and gives its C&E matrix to another SIF; A adds a demand to the deleted
    # SIF: B's pull taking the SIF back answers the raw "db.unique" on sif.ce_matrix_id.
    "sif_taken_back_meets_its_matrix_given_to_another": [
        ("b", "key", 937403), ("b", "key", 744637), ("a", "create", 248306)],
    # The same with the matrix taken by a SIF made after the delete.
    "sif_taken_back_meets_its_matrix_taken_by_a_new_sif": [
        ("b", "delete", 882605), ("a", "create", 135929), ("b", "create", 154237)],
    # The same while another workstation moves a document-SIF link of the deleted SIF.
    "sif_taken_back_meets_its_matrix_beside_a_moved_link": [
        ("c", "key", 780750), ("a", "move", 364079), ("c", "key", 51377), ("c", "key", 58174)],
    # A deletes a HAZOP entry; B changes it and keeps its change ("keep mine"), so the entry
    # reaches the hub again as a change after A's delete; C deletes the entry's node. C's pull
    # counted the entry as deleted on the hub and showed no conflict, while the apply wrote it
    # back: refused for ever ("sync.missing_reference" on the entry's node). Found by seed 7.
    "entry_kept_against_a_delete_while_its_node_is_deleted_elsewhere": [
        ("a", "change", 577814), ("a", "move", 574351), ("b", "change", 577814), ("a", "key", 550708),
        ("b", "key", 696414), ("b", "key", 926295), ("c", "delete", 435469)],
    # A saved version moves an SRS revision beneath another SIF's SRS, and unsaved work then
    # moves it back and deletes that SIF: the push sends the saved move with an empty SRS,
    # since its reference was looked up among the records still there ("db.required").
    "saved_move_to_a_parent_deleted_since": [("c", "move", 313710), ("c", "delete", 706821), ("c", "push", 891640)],
    # The same with a HAZOP entry whose node the saved version named, deleted before the push.
    "saved_reference_to_a_node_deleted_since": [
        ("a", "key", 706585), ("a", "save", 909613), ("a", "delete", 726105), ("a", "push", 48830)],
    # B deletes a SIF with its SRS; C deletes the SRS and pushes; A, having pulled, gives the
    # SIF a new SRS and pushes. B's pull taking the SIF back ("take theirs") brought back the
    # old SRS too, which the hub had given up in a revision B pulled already, and the new SRS
    # met it: refused for ever ("sync.pull_collides", the SRS named by the SIF's bare
    # identifier).
    "srs_given_up_and_taken_while_its_sif_is_deleted_here": [
        ("b", "delete", 961525), ("c", "delete", 713453), ("c", "save", 395692), ("c", "push", 105632),
        ("a", "pull", 20311), ("a", "key", 847254), ("b", "pull", 268279)],
    # A record changed on one workstation and deleted on another, then taken back: it
    # returned under a new local id, and its earlier commits were no more in its history.
    "record_taken_back_loses_its_history": [("a", "change", 577814), ("b", "delete", 832967)],
    # B pulls C's delete of a document category and excludes it: the documents of the
    # category keep it on B while the hub's delete set theirs to NULL, with equal stamps.
    "set_null_parent_delete_excluded_document": [
        ("c", "delete", 923082), ("c", "move", 230454), ("c", "push", 545004), ("b", "pull", 981455)],
    # The same for a modification request deleted in the version that made an application
    # program pointing at it.
    "set_null_parent_delete_excluded_program": [
        ("a", "create", 130922), ("a", "delete", 581980), ("a", "save", 440601), ("a", "push", 478578),
        ("c", "pull", 145867)],
    # The same for a device of a SIF failure, after moves and deletes in other versions.
    "set_null_parent_delete_excluded_after_moves": [
        ("b", "move", 316366), ("b", "move", 613655), ("b", "delete", 179751), ("b", "create", 147530),
        ("b", "delete", 354994), ("b", "move", 913165), ("b", "push", 970894), ("a", "pull", 524800)],
    # The same for a device, excluded by a workstation that answers a user's conflict too.
    "set_null_parent_delete_excluded_beside_an_answer": [
        ("a", "delete", 849397), ("a", "key", 803811), ("a", "save", 898135), ("a", "push", 554132),
        ("c", "key", 119757), ("c", "save", 545750), ("c", "pull", 396728)],
    # A LOPA scenario made on A names a HAZOP entry that C deletes and B keeps ("keep mine"):
    # the scenario, new on B in the same pull, kept its entry there while the hub held NULL,
    # for the kept entry came back on the hub without the references the delete cleared.
    "set_null_reference_arriving_to_a_record_kept_here": [
        ("c", "key", 631578), ("a", "create", 163170), ("b", "key", 722432), ("c", "key", 136150),
        ("a", "pull", 304367), ("a", "push", 891989), ("b", "delete", 42709), ("b", "save", 522482),
        ("c", "key", 194412), ("a", "delete", 916234), ("c", "push", 349002)],
    # B deletes a SIF; A makes an FS assessment naming it (a key whose delete sets NULL) and
    # pushes; B's pull writes the assessment's SIF as NULL (its record is not here) and B
    # keeps its delete; A's next push brings a record beneath the SIF and B takes theirs:
    # the SIF comes back on B, but the assessment's reference, written NULL by the earlier
    # pull and not cleared by B's delete, stays NULL on B while the hub holds the SIF
    # ("settle:differs", seed 4021): the hub's references to a record taken back are put back.
    "set_null_reference_written_null_then_its_record_taken_back": [
        ("b", "key", 71227), ("a", "create", 989310), ("b", "save", 590102), ("a", "move", 257392),
        ("a", "create", 383436), ("a", "push", 591948), ("b", "pull", 510529)],
    # A deletes a HAZOP node and pushes; B moves an entry beneath it and keeps the node
    # ("keep mine"), so its push makes the node again with the entry beneath it; A's pull
    # excluding the node met the entry's move as a raw "sync.missing_reference" (seed 4377).
    # The exclusion of a record this file lacks, named by an incoming record, is refused
    # ("sync.exclusion_referenced"), naming both.
    "excluded_record_absent_here_named_by_an_incoming_one": [
        ("c", "change", 882814), ("c", "move", 429423), ("a", "change", 28564), ("c", "create", 844783),
        ("a", "key", 100030), ("a", "delete", 593563), ("b", "create", 629372), ("a", "save", 38677),
        ("a", "push", 724608), ("c", "change", 739468), ("c", "push", 343076), ("b", "create", 935682),
        ("b", "delete", 713416), ("b", "move", 649143), ("b", "pull", 523611), ("b", "push", 766899),
        ("a", "pull", 81403)],
    # C makes a document and pushes; A's pull excludes it, so A never holds it; C then moves
    # a document-SIF link onto that document and pushes: every pull of A was refused
    # ("sync.missing_reference" on the link's document, seed 4387), since no later pull
    # brings a record A passed by. It now comes from the hub with the link that names it.
    "link_moved_onto_a_record_excluded_from_an_earlier_pull": [
        ("c", "create", 100234), ("c", "move", 254721), ("a", "create", 675743), ("a", "save", 452529),
        ("c", "delete", 545439), ("c", "save", 214824), ("a", "push", 711559), ("c", "create", 901639),
        ("c", "change", 995372), ("c", "push", 122670), ("a", "pull", 396912), ("c", "key", 726681)],
    # C deletes a SIF; A and B both keep it ("keep mine"), so each made the SIF, its SRS and
    # the SRS's records again in a resolution version; A then deletes the SRS, and B pushes.
    # A's pull taking the SRS back ("take theirs") put back the cross-reference A's delete
    # removed beneath it, but not the SRS, which A had made in its own unpushed work and so
    # had no state to come back to: refused ("sync.missing_reference", the cross-reference
    # named by a bare identifier) under every answer but keeping the delete (seed 4619).
    "srs_kept_on_two_workstations_then_deleted_on_one": [
        ("b", "key", 398726), ("a", "key", 238725), ("c", "change", 168217), ("a", "change", 849294),
        ("c", "pull", 633000), ("b", "push", 698619), ("c", "key", 440118), ("b", "move", 927232),
        ("c", "push", 14024), ("a", "pull", 230732), ("a", "key", 915618), ("b", "push", 314106)],
    # B deletes a LOPA scenario that A moves to another HAZOP entry; C deletes that entry. B
    # takes the scenario back ("take theirs"), so its push makes it again; C takes the entry
    # back, and its push carries the scenario's reference its delete had cleared. A's pull
    # folded the scenario's rows of both packages into the last row's whole image, whose
    # entry was empty where that row changed nothing, while the hub, applying one package
    # after the other, kept the entry ("settle:differs", seed 6039; the same on FS
    # assessments, modification requests, LOPA layers: seeds 5209, 5230, 6335 and others).
    "record_made_again_then_changed_in_a_later_package": [
        ("b", "key", 851256), ("c", "key", 381079), ("b", "delete", 888061), ("a", "move", 99617)],
    # C deletes a hazard category and moves a hazard to another, and pushes; B changes the
    # hazard's title, pulls C's work and pushes: its row carried the category it had left
    # alone as a change from nothing to the deleted category (read from the log for the
    # after image, empty for the before image), and the hub cleared the category C had set
    # ("settle:differs", seed 5165).
    "reference_left_alone_to_a_record_deleted_since": [
        ("c", "delete", 57230), ("c", "move", 346228), ("c", "save", 748372), ("a", "move", 925735),
        ("b", "push", 599335), ("b", "change", 583030), ("c", "change", 141229), ("c", "push", 232674)],
    # B deletes a HAZOP entry and pushes; A, which changed the entry, keeps it ("keep mine");
    # C makes a LOPA scenario naming the entry, pulls B's delete and pushes: on the hub the
    # scenario names no entry. A's next pull brought the scenario naming the entry A keeps,
    # and A's push making the entry again left the hub's scenario without it
    # ("settle:differs", seed 6032).
    "set_null_reference_arriving_to_a_record_an_earlier_pull_kept": [
        ("b", "delete", 530136), ("b", "pull", 682074), ("b", "push", 313675), ("a", "key", 692520),
        ("c", "key", 38662), ("a", "pull", 484270), ("c", "create", 328147), ("c", "push", 848998)],
    # A takes a role that C takes too and pushes first, so A's pull makes A's role one with
    # C's under C's identity; A then gives the role up: the save recorded the delete under
    # the role's old identity from the state its last commit held, the hub knew no such
    # record, and the role stayed on the hub and the others (seed 6251).
    "role_taken_on_two_workstations_then_given_up": [
        ("a", "key", 120818), ("c", "key", 523768), ("a", "pull", 431351), ("c", "save", 947098),
        ("c", "push", 398391), ("a", "push", 664140), ("a", "key", 776388)],
    # A makes a LOPA layer naming a SIF and saves, then deletes the SIF; C's change beneath
    # the SIF makes A take it back ("take theirs"): the reference the delete cleared came back
    # on A, but the resolution version did not record it, as the replayed commits still named
    # the SIF (the commit that cleared it showed no change), so the hub kept NULL (seed 6335).
    "set_null_reference_of_a_new_record_to_a_delete_taken_back": [
        ("a", "create", 263489), ("a", "save", 318404), ("a", "delete", 445097), ("c", "create", 503091),
        ("c", "save", 485546), ("c", "push", 762021)],
    # A and B make the same application program-SIF link; B's pull gives B's link the hub's
    # identity, but its commits' images, never rewritten, still named the identity given up;
    # B then deletes the program, and the save filed the link's delete under that identity:
    # every push of B was refused ("sync.delete_removes_saved", naming the link, which the
    # delete removed on the hub without the package deleting it; seed 6057).
    "same_key_merged_then_deleted_under_the_identity_given_up": [
        ("a", "key", 70013), ("b", "key", 881695), ("b", "pull", 382938), ("a", "save", 474506),
        ("a", "push", 339455), ("b", "push", 889080), ("a", "move", 304013), ("b", "delete", 94165),
        ("a", "pull", 474512)],
    # C moves a HAZOP entry into a node of study HS-002 and pushes; A, with a change of the
    # entry saved before it pulled the move, pushes that change; B deletes HS-002. A's row
    # holds the entry's node as A saved it, the old one; B's pull read the entry's place
    # from that row's whole image, found it outside the delete, showed no conflict, and the
    # apply, writing the fields each row changes, met the moved node: refused for ever
    # ("sync.missing_reference" on the entry's node, seed 5086).
    "moved_beneath_a_delete_here_then_changed_elsewhere": [
        ("c", "move", 967883), ("c", "save", 763989), ("c", "push", 912117), ("b", "delete", 411028),
        ("a", "key", 795136)],
    # B deletes a HAZOP node; C deletes its study and pushes; B pulls that delete; A, which
    # moved an entry of the node, keeps the study ("keep mine") and pushes it back with the
    # node. B's pull taking the node back ("take theirs") restored it as B's delete found it,
    # its study read through a row the earlier pull removed: written NULL ("db.required" on
    # hazop_node.study_id, seed 6360), and the study came only with the incoming rows after.
    "taken_back_beneath_a_parent_a_pull_removed": [
        ("b", "delete", 497434), ("c", "delete", 961858), ("c", "move", 732512), ("c", "push", 113373),
        ("a", "move", 610634), ("b", "pull", 63146), ("a", "push", 195979)],
    # The same for a document-SIF link deleted on C, whose SIF A deleted and B kept
    # ("db.required" on document_sif.sif_id, seed 5079).
    "link_taken_back_beneath_a_sif_a_pull_removed": [
        ("a", "delete", 76411), ("a", "move", 587893), ("b", "move", 339959), ("c", "key", 442084),
        ("a", "push", 362121), ("c", "pull", 822621), ("b", "pull", 661030)],
    # A moves a document-hazard link to another document and pushes, then moves it back
    # unpushed; C, before pulling that move, gives the link another hazard and pushes. The two
    # changes merge on A into the pair of A's own link, with no conflict shown: the check took
    # C's row image, made before C pulled A's move, for the hub's record. Every pull of A was
    # refused ("sync.pull_collides", seed 5076) and the way out it pointed to changed another
    # link; "take theirs" then wrote that stale image whole and met the same pair.
    "merged_key_meets_own_link_after_a_stale_image": [
        ("a", "key", 857716), ("c", "key", 984409), ("a", "move", 43798), ("a", "push", 465146),
        ("c", "save", 632688), ("c", "key", 953222), ("c", "push", 934555)],
    # Conflicts on a record deleted here named it by nothing or by a bare identifier: an
    # application program link whose program and SIF are gone here (seed 6387), an SRS
    # revision deleted there and moved here (seed 7039), a LOPA layer whose scenario is gone
    # here (seed 7085). Each is now named from its last image in this file's history.
    "conflict_on_a_link_whose_records_are_gone_here_is_named": [
        ("a", "move", 547866), ("c", "key", 283568), ("c", "save", 828847), ("c", "key", 473991)],
    "conflict_on_a_revision_deleted_there_is_named": [
        ("a", "key", 188708), ("b", "move", 291116), ("b", "pull", 402287), ("b", "delete", 924122)],
    "conflict_on_a_layer_whose_scenario_is_gone_here_is_named": [
        ("c", "change", 572041), ("b", "delete", 57836), ("c", "move", 720838), ("b", "pull", 157350),
        ("c", "push", 649347), ("b", "delete", 825625)],
    # B deletes a document and a hazard that a document-hazard link hangs beneath; A adds a
    # link beneath the document. The preview shows one conflict, on the document; "take
    # theirs" brings it back with its links, one of which names the hazard still deleted here
    # ("sync.missing_reference", seed 20384; also seeds 20394, 20400, 20356, 20175 on
    # document-SIF and program-SIF links). A record beneath two records deleted here now ties
    # them into one conflict.
    "two_deleted_parents_of_a_link_one_taken_back": [
        ("a", "create", 320485), ("b", "delete", 160791), ("b", "delete", 133778)],
    # B deletes one program-SIF link, moves a second link onto the pair the first gave up and
    # away from its program, then deletes that program. The push's apply waited with the
    # move for the first link's delete, deleted the program first and took the moved link
    # with it: every push was refused ("sync.delete_removes_saved", seed 50237).
    "link_moved_onto_a_freed_pair_away_from_a_program_deleted_next": [
        ("b", "key", 233579), ("b", "key", 774906), ("b", "delete", 659948)],
    # C deletes a program and a SIF; B moves a link of that program onto that SIF and
    # pushes. C's pull showed the program's delete against the link, not the SIF's: taking
    # the program back brought the link back naming the SIF, still deleted, and every pull
    # was refused ("sync.missing_reference" on the link's SIF, seed 110117).
    "link_moved_onto_a_sif_deleted_here_with_its_program": [
        ("c", "delete", 318147), ("c", "delete", 236569), ("b", "move", 209693)],
    # B and C delete a SIF; A moves a bypass of it to another SIF. C pushes; A keeps its
    # bypass ("keep mine") and B pulls C's delete, the same as its own. A pushes the bypass,
    # now beneath the other SIF; B's pull shows its delete of the SIF against it, and "take
    # theirs" brought the bypass back beneath the SIF as B's delete found it, a SIF the hub
    # deleted too and that stays gone: every pull of B was refused ("sync.missing_reference"
    # on the bypass's SIF, seed 50554). The bypass now comes back where the hub holds it.
    "taken_back_beneath_a_parent_deleted_on_both_sides_moved_elsewhere": [
        ("b", "delete", 88272), ("a", "move", 805230), ("c", "delete", 975118), ("c", "save", 27022),
        ("c", "push", 624443), ("a", "pull", 453466), ("b", "pull", 508021)],
    # A record the hub holds beneath a delete made here, which this file passed by through an
    # exclusion. C makes a document-SIF link and pushes; B's pull excludes it, so B never holds
    # it; B then deletes the link's document. Every push of B was refused
    # ("sync.delete_removes_saved", naming the link, seed 5189): the hub's delete would take
    # the link with it, no pull showed B's delete against it, since no package arrives, and
    # the refusal's only way out was a fresh clone. A pull, also one with no package, now
    # reads such records from the hub and shows the delete against them; the refusal says so.
    "delete_here_above_a_record_excluded_from_an_earlier_pull": [
        ("b", "delete", 498698), ("b", "save", 254241), ("c", "key", 37897), ("c", "move", 453808),
        ("c", "push", 653463), ("b", "pull", 533971), ("b", "delete", 942075)],
    # The same with a move excluded: C moves an SRS comment beneath the SRS of SIF 1 and pushes;
    # B's pull excludes the move, so B holds the comment beneath another SRS; B deletes SIF 1
    # (seed 40255; also seed 80214).
    "delete_here_above_a_move_excluded_from_an_earlier_pull": [
        ("c", "move", 92058), ("c", "push", 79020), ("b", "pull", 38806), ("b", "key", 155533)],
    "delete_here_above_a_move_excluded_seed_80214": [
        ("c", "move", 428067), ("c", "push", 152505), ("b", "pull", 430898), ("b", "key", 774459)],
    # The same with a new SRS B gives a SIF, which C's pull excludes before C deletes the SIF
    # (seed 30147); a HAZOP entry beneath a node (seed 60370); a document distribution beneath
    # a document (seed 70086); an SRS revision beneath a SIF (seed 70184).
    "delete_here_above_an_srs_excluded_from_an_earlier_pull": [
        ("b", "delete", 311824), ("b", "key", 512539), ("c", "move", 410774), ("b", "key", 137897),
        ("b", "key", 678668), ("c", "push", 236688), ("b", "delete", 896962), ("b", "change", 360121),
        ("b", "key", 307624), ("b", "push", 141779), ("c", "pull", 229795), ("c", "delete", 963307)],
    "delete_here_above_an_excluded_hazop_entry": [
        ("a", "move", 660687), ("b", "create", 436818), ("a", "push", 107554), ("b", "save", 428324),
        ("a", "save", 465545), ("b", "push", 290593), ("a", "push", 274610), ("b", "pull", 185962),
        ("b", "delete", 852137)],
    "delete_here_above_an_excluded_document_distribution": [
        ("a", "key", 878129), ("a", "create", 379405), ("a", "key", 106424), ("a", "save", 251066),
        ("a", "push", 30194), ("b", "pull", 450532), ("b", "delete", 588823)],
    "delete_here_above_an_excluded_srs_revision": [
        ("b", "move", 977528), ("b", "key", 574910), ("b", "push", 517215), ("a", "pull", 431732),
        ("a", "key", 437597)],
    # B deletes a SIF and makes a new one with the deleted SIF's C&E matrix; C changes the
    # deleted SIF. B's pull makes the new SIF one with C's ("take theirs"), so B's delete
    # never travels; yet the references it cleared (an FS assessment's SIF) stayed empty on B
    # alone, the hub kept them ("settle:differs:fs_assessment", seed 70124).
    "sif_given_up_and_made_again_with_its_key": [
        ("b", "key", 851495), ("c", "change", 475005), ("c", "save", 257365), ("c", "push", 902089),
        ("b", "create", 268870)],
    # A deletes a SIF and pushes; B changes it and keeps its change ("keep mine"), so the hub
    # has it again; C, which had cleared the SIF's C&E matrix before pulling, pushes that
    # clearing with the SIF's image as it stood then. A, lacking the SIF, made it from the last
    # row's image, an older stamp than the hub's ("settle:differs:sif", seed 20245).
    "sif_deleted_on_two_workstations_then_moved_beneath": [
        ("a", "delete", 419542), ("c", "delete", 750919), ("a", "save", 134442), ("b", "key", 857516),
        ("a", "push", 4514), ("b", "push", 449308), ("c", "move", 643648), ("c", "push", 783926)],
    # B links a new LOPA layer to a SIF, then A and B delete that SIF and B gives a new SIF
    # its C&E matrix; A takes the SIF back and pushes it. B's pull makes B's new SIF one with
    # it ("take theirs"), so B's delete never travels, but the layer kept the empty SIF B's
    # delete left, while the hub kept the link ("settle:differs:lopa_layer", seed 50425).
    "settle_differs_on_a_lopa_layer": [
        ("b", "delete", 86551), ("b", "create", 882373), ("b", "save", 53190), ("a", "key", 425739),
        ("b", "key", 918148), ("c", "move", 365889), ("b", "delete", 115234), ("c", "push", 211524),
        ("b", "move", 707829), ("c", "pull", 185441), ("b", "key", 898233), ("a", "save", 344602)],
    # B deletes a HAZOP entry; A's pull excludes that delete, so A alone keeps the entry; C
    # makes a LOPA scenario under the entry and pushes it. The hub wrote the scenario's entry
    # as NULL (it has none), A wrote its own kept entry ("settle:differs:lopa_scenario", seed
    # 70150, shrunk).
    "reference_to_a_record_an_earlier_pull_kept_here": [
        ("b", "move", 624392), ("c", "move", 335434), ("c", "push", 840079), ("b", "delete", 942938),
        ("c", "key", 388417), ("b", "push", 521533), ("c", "create", 266319), ("a", "pull", 572678)],
    # The same, where A has changed the entry, so its exclusion puts the entry back on the hub:
    # C's pull of B's delete had cleared C's unpushed scenario's entry, and C's push then gave
    # it back on the hub, which holds the entry again, while C kept it empty (seed 70150).
    "unpushed_reference_cleared_by_a_delete_another_workstation_undid": [
        ("b", "move", 624392), ("c", "move", 335434), ("c", "push", 840079), ("a", "change", 227267),
        ("b", "delete", 942938), ("c", "key", 388417), ("b", "push", 521533), ("c", "create", 266319),
        ("c", "pull", 561112), ("a", "pull", 572678)],
    # The whole history of seed 70150 these two came from.
    "seed_70150_differs": [
        ("b", "change", 869930), ("b", "key", 490529), ("b", "move", 624392), ("c", "save", 762725),
        ("c", "create", 697792), ("c", "move", 335434), ("b", "create", 705905), ("c", "push", 840079),
        ("a", "change", 227267), ("b", "delete", 942938), ("c", "delete", 786897), ("c", "pull", 794103),
        ("a", "move", 608311), ("c", "save", 647758), ("c", "key", 388417), ("a", "create", 961513),
        ("b", "push", 521533), ("c", "change", 450314), ("b", "change", 243352), ("c", "key", 949659),
        ("c", "create", 266319), ("a", "move", 728334), ("c", "create", 717546), ("c", "pull", 561112),
        ("c", "key", 807524), ("a", "save", 372769), ("a", "pull", 572678)],
    # A deletes an application program-SIF link and moves another onto a new pair; B deletes
    # that other link and makes a link with its old pair. B's pull taking the moved link back
    # ("take theirs") restored it with the pair B's delete had found, which B's new link holds,
    # and only then applied the move: refused for ever ("sync.pull_collides", seed 40262). A
    # record taken back now comes back as the hub holds it.
    "link_taken_back_with_the_pair_it_gave_up": [
        ("a", "key", 632353), ("b", "key", 289540), ("a", "key", 999831), ("b", "create", 722268)],
    # B deletes a SIF; A moves an application program-SIF link of it to another program and
    # pushes; B's pull keeps its delete ("keep mine"). A then makes a link with the old pair
    # and pushes; B's pull taking the SIF back ("take theirs") restored the moved link with
    # the pair B's delete had found, not the one the hub holds, and met A's new link: refused
    # for ever ("sync.pull_collides", seed 30181).
    "link_taken_back_after_its_move_was_refused_by_a_kept_delete": [
        ("b", "key", 72831), ("a", "move", 746877), ("a", "pull", 407388), ("a", "push", 851017),
        ("b", "pull", 795275), ("a", "key", 378170)],
    # C swaps the keys of two settings and pushes; B swaps them too, pulls, pushes; C swaps
    # them back and pulls. Both sides changed both settings' key and type, and the answers,
    # field by field and record by record, gave the two settings one key: refused for ever
    # ("sync.pull_collides", seed 60142), and no record of C's own held the key to give up.
    # The records whose keys the two sides passed between them are now tied into one
    # conflict, whose answer keeps one side's records whole.
    "setting_keys_swapped_back_against_a_swap_elsewhere": [
        ("c", "key", 570003), ("c", "push", 660602), ("b", "key", 641991), ("b", "push", 208724),
        ("c", "key", 772824), ("c", "push", 446074)],
    # C changes a user's roles (team member given up) and pushes; A's pull excludes the role's
    # delete, so A keeps it, alone; B then gives the user the team member role again and
    # pushes. A's pull met the new role with the key of the one A kept: refused for ever
    # ("sync.pull_collides", seed 60158), with nothing of A's own to give up. A record only
    # this file holds, untouched here and gone from the hub, now takes the incoming record's
    # identity and content.
    "role_kept_by_an_excluded_delete_then_taken_again_elsewhere": [
        ("c", "key", 247718), ("c", "save", 187960), ("c", "push", 129545), ("a", "pull", 240682),
        ("b", "move", 63264), ("b", "pull", 909664), ("a", "move", 850311), ("b", "save", 937769),
        ("b", "key", 759813), ("c", "key", 992780), ("a", "key", 702643)],
    # B moves a document-hazard link onto another hazard and pushes; C, having made a link with
    # that pair, pulls and excludes B's move, so C holds B's link with its old pair. C's push
    # is refused ("sync.push_collides", seed 30157): the hub's link holds the pair. No pull
    # brings it again; the refusal's way out is to change or remove C's own link, which the
    # test now takes (it only pulled), and the message says the hub's item may be one this
    # project holds otherwise, since it excluded its change.
    "link_made_here_meets_a_link_whose_move_was_excluded": [
        ("b", "key", 317661), ("b", "key", 567337), ("c", "create", 109954), ("b", "move", 73994),
        ("b", "push", 842779), ("c", "pull", 31148)],
    # C deletes the SRS of one SIF and moves the SRS of another onto that SIF; A adds beneath
    # the moved SRS, B moves a cross-reference beneath the deleted one. C's pull takes both
    # back ("take theirs"): the moved SRS came back with the SIF C had given it, which the
    # other SRS, coming back too, holds on the hub: refused for ever ("sync.pull_collides",
    # seed 93016). A record taken back keeps the hub's unique values.
    "srs_moved_onto_the_sif_of_an_srs_deleted_here_both_taken_back": [
        ("c", "key", 648718), ("c", "key", 866133), ("a", "create", 726205), ("b", "move", 133738)],
    # C deletes a SIF and gives its C&E matrix to a new SIF; the hub's delete reached A with
    # the new SIF, whose matrix the deleted SIF still held on A until the delete was applied:
    # the deleted SIF must not be taken for a record kept only here (seed 93115, met while
    # mending the role above: A's LOPA layer then named the new SIF).
    "sif_deleted_and_its_matrix_given_to_a_new_one_reaches_the_others": [
        ("c", "key", 905442), ("c", "key", 608313), ("b", "delete", 74076)],
    # C makes a HAZOP node, moves an entry into it and deletes the study; B changes the entry
    # and pushes. C's pull taking the study back ("take theirs") must bring the entry back
    # beneath the node the hub holds it in, since C's own node, never pushed, stays gone
    # (seed 93375, met while mending the records taken back as the hub holds them: the entry
    # came back naming C's node, "sync.missing_reference").
    "entry_moved_into_a_node_made_here_then_its_study_deleted_and_taken_back": [
        ("c", "create", 632067), ("c", "move", 461255), ("c", "pull", 484703), ("b", "key", 354797),
        ("c", "delete", 260344)],
    # A moves a document-SIF link to SIF2 and pushes; B deletes SIF1, gives its C&E matrix to
    # SIF2 and keeps its delete against the move ("keep mine"); A adds beneath SIF1. B's pull
    # taking SIF1 back meets SIF2's matrix, and B's way out deletes SIF2: the link, beneath
    # SIF2 on the hub, must come back where B's image holds it (seed 93449, met while mending
    # the records taken back as the hub holds them: "sync.missing_reference" on its SIF).
    "link_taken_back_whose_place_on_the_hub_is_deleted_here": [
        ("a", "move", 706540), ("a", "save", 503056), ("b", "delete", 276387), ("b", "key", 463939),
        ("a", "push", 636270), ("b", "pull", 3364), ("a", "create", 337335)],
    # A and B delete records, then both change the key of a document-SIF link: B's pull met
    # "sync.pull_collides" again after answering, since a link taken back came back with the
    # pair its delete had seen (seed 95525). A record taken back now comes back as the hub
    # holds it, and records whose keys the two sides passed between them are one conflict.
    "document_link_swapped_against_a_delete_taken_back": [
        ("a", "delete", 950719), ("b", "delete", 585943), ("a", "save", 482030), ("a", "push", 658534),
        ("b", "pull", 687581), ("a", "key", 721465), ("b", "key", 222190)],
    # B moves a document-SIF link onto a pair and pushes; A makes a link with that pair and
    # its pull excludes B's move: every push of A was refused "sync.push_collides" (seeds
    # 95562, 95716). The refusal now says that a change excluded from a pull holds the pair,
    # and the way out it gives, removing or changing A's own link, gets A out.
    "link_made_here_meets_a_moved_link_it_excluded": [
        ("b", "move", 646893), ("a", "create", 792880), ("b", "push", 154126), ("a", "pull", 186128)],
    "link_made_here_meets_a_moved_link_it_excluded_seed_95716": [
        ("c", "move", 154967), ("c", "pull", 793620), ("c", "push", 891625), ("a", "pull", 942155),
        ("a", "key", 863882)],
    # A modification request's SIF ended NULL on C and set on the hub after a record deleted
    # here was made again with its key (seed 95779): its cleared references now come back.
    "modification_request_sif_cleared_here_only": [
        ("a", "move", 803166), ("b", "create", 211892), ("b", "pull", 753694), ("a", "push", 484979),
        ("b", "key", 598259), ("b", "push", 93215), ("c", "create", 391363), ("a", "move", 9237),
        ("c", "pull", 805389), ("a", "pull", 892724)],
    # A changes a setting's key and pushes; C deletes and pulls; B takes a key: the pull met
    # "sync.pull_collides" again after its answers (seed 91029). Mended with the records taken
    # back as the hub holds them.
    "setting_key_taken_while_a_delete_is_taken_back": [
        ("a", "key", 901771), ("a", "save", 591665), ("a", "push", 190254), ("c", "delete", 511783),
        ("c", "pull", 391166), ("b", "key", 134544)],
    # A LOPA layer's SIF left NULL here, set on the hub, after a SIF given up and made again
    # with its key (seed 91144): its cleared references now come back.
    "lopa_layer_sif_cleared_here_only": [
        ("b", "key", 441709), ("c", "create", 332415), ("b", "save", 89549), ("c", "save", 476674),
        ("c", "key", 509328), ("a", "delete", 487306), ("b", "push", 137339), ("b", "create", 817075),
        ("c", "push", 876412), ("b", "pull", 506996), ("a", "pull", 799706)],
    # The same with a setting's key (seed 94282).
    "setting_key_made_here_meets_a_change_it_excluded": [
        ("b", "key", 130233), ("b", "save", 435392), ("b", "push", 13410), ("c", "pull", 563115),
        ("c", "key", 247917)],
    # A user's role given up and taken again while another workstation excludes its delete:
    # that workstation alone kept the role, and the new one with the same user and role met
    # "sync.pull_collides" after every answer (seed 94397). The role kept only here now takes
    # the incoming record's identity.
    "role_given_up_and_taken_again_while_its_delete_is_excluded": [
        ("c", "key", 90603), ("c", "save", 803536), ("c", "push", 151917), ("c", "key", 667423),
        ("a", "pull", 455285)],
    # A LOPA scenario differed from the hub after the settle (seed 93336): a reference cleared
    # by a delete that came back differently on the two sides; mended with the cases above.
    "lopa_scenario_reference_cleared_here_only": [
        ("b", "change", 244467), ("c", "delete", 122367), ("c", "key", 41251), ("c", "pull", 71820),
        ("a", "create", 761921), ("b", "pull", 346079), ("c", "push", 997195), ("b", "pull", 36218)],
    # A modification request differed from the hub after the settle (seed 93443), the same
    # shape as seed 95779.
    "modification_request_reference_cleared_here_only": [
        ("b", "key", 1086), ("b", "save", 958018), ("a", "create", 819559), ("c", "create", 391829),
        ("b", "push", 626410), ("a", "pull", 579794), ("c", "save", 312747), ("c", "push", 839214)],
    # Every push refused "sync.delete_removes_saved" (seed 93510): a delete made here above a
    # record this file passed by through an exclusion, as the cases above.
    "delete_here_above_an_excluded_record_seed_93510": [
        ("c", "change", 968691), ("c", "save", 676276), ("c", "create", 959552), ("b", "move", 212841),
        ("b", "push", 919235), ("c", "push", 458009), ("a", "pull", 649027), ("a", "delete", 579262)],
    # A unique value the hub holds on a record this file passed by through an exclusion. C moves
    # a document-hazard link onto another document and pushes; A's pull excludes the move, so A
    # holds the link where it was; A then makes a new link on the pair the hub's link holds.
    # Every push of A was refused ("sync.push_collides", seed 100090) and the pull it asked for
    # showed nothing, since no package brings the link again. A pull now reads from the hub the
    # records that hold a value pending work here takes, and meets the new link as it meets an
    # incoming one ("sync.pull_collides", naming the link), whose way out it offers.
    "link_key_taken_after_its_move_was_excluded": [
        ("c", "key", 30771), ("c", "push", 568353), ("a", "pull", 80226), ("a", "create", 85245)],
    # The same with the moved link's old pair taken by a new link (seed 92370); with an
    # application program-SIF link made elsewhere and excluded, whose pair a link moved here
    # takes (seed 100228); with a user id given to another user elsewhere and excluded, taken
    # here by a new user (seed 110068).
    "link_key_taken_after_its_move_was_excluded_seed_92370": [
        ("c", "key", 228478), ("c", "save", 389332), ("c", "push", 754777), ("a", "pull", 674799),
        ("a", "key", 107871)],
    "program_link_key_taken_after_its_making_was_excluded": [
        ("a", "create", 399349), ("a", "save", 536919), ("a", "push", 564511), ("b", "pull", 574358),
        ("b", "key", 315235)],
    "user_id_taken_after_its_change_was_excluded": [
        ("b", "key", 370294), ("a", "key", 583475), ("a", "pull", 913578), ("a", "push", 448358),
        ("b", "pull", 744328)],
    # A changes a record and pulls, B moves an SRS cross-reference and pushes, A deletes and
    # pushes: the tables stayed different on the cross-reference after the settle (seed 96008);
    # mended with the references a delete cleared coming back.
    "cross_reference_differs_after_a_delete_and_a_move": [
        ("a", "change", 849699), ("a", "pull", 10820), ("b", "move", 30033), ("b", "push", 286639),
        ("a", "delete", 777054), ("b", "change", 739158), ("a", "push", 41534), ("c", "move", 802502),
        ("b", "pull", 941380)],
    # A deletes a document-SIF link and makes a new one on its pair; B moves the link away and
    # pushes: A's "take theirs" brought the link back on the old pair, which A's new link
    # holds, again and again ("sync.pull_collides", seed 96070). A record taken back now comes
    # back as the hub holds it.
    "link_taken_back_while_a_new_link_holds_its_old_pair": [
        ("a", "delete", 95593), ("a", "create", 290753), ("b", "move", 562700), ("b", "pull", 533563),
        ("b", "push", 500849)],
    # B deletes SIF 1 and gives its C&E matrix to SIF 2; C moves a document-SIF link onto SIF 1
    # and pushes; B keeps its delete, so its resolution version moves the link back to SIF 2.
    # On the hub the link's move waited for SIF 2's change, which waited for SIF 1's delete to
    # free the matrix: the delete took the link first, and every push was refused
    # ("sync.delete_removes_saved", seed 160076).
    "link_moved_back_to_a_sif_that_takes_the_matrix_of_a_sif_deleted_beneath_it": [
        ("b", "key", 603958), ("c", "key", 87402), ("a", "move", 610084), ("b", "key", 454216),
        ("b", "move", 589839), ("a", "push", 776062), ("c", "save", 661996), ("c", "move", 561503),
        ("c", "push", 400701), ("b", "push", 284136)],
    # A deletes SIF 2 and pushes; B's pull excludes the delete, so B keeps the SIF only here,
    # and then makes an SRS beneath it. Every push of B was refused ("sync.missing_reference"
    # on srs.sif_id, seed 91261): the hub lacks the SIF, and no pull showed the delete against
    # B's new record, since no package brings it again. The pull now brings the hub's delete
    # of the SIF against the SRS; the push, until then, names the SIF and asks for that pull.
    "record_made_here_beneath_a_delete_excluded_from_an_earlier_pull": [
        ("a", "key", 632195), ("a", "save", 895297), ("a", "push", 392309), ("b", "pull", 271677),
        ("b", "key", 597512)],
    # The same with a link of a document to a hazard made beneath a document that A keeps
    # only here by excluding C's delete of it ("push:sync.missing_reference", seed 94022).
    "link_beneath_a_document_kept_here_by_an_exclusion": [
        ("a", "key", 343040), ("c", "delete", 259763), ("c", "save", 752919), ("c", "push", 376858),
        ("a", "pull", 472834), ("a", "key", 253570)],
    # The same through a key whose delete sets NULL: B keeps a document category A deleted,
    # by an exclusion, and moves a document into it; the hub wrote the reference NULL, and
    # the document stayed different from the hub for good ("settle:differs:document", seed
    # 91280).
    "reference_made_here_to_a_delete_excluded_from_an_earlier_pull": [
        ("a", "delete", 933081), ("a", "save", 650712), ("a", "push", 978583), ("b", "pull", 199069),
        ("b", "move", 863051)],
    # The two above with B's next pull keeping the record ("keep mine"), so that its push
    # makes it again on the hub: C, pulling A's delete and B's record made again together,
    # kept the references the delete had cleared on the hub (the category's other document;
    # the SIF's FS assessment, LOPA layer and modification request), different for good.
    "reference_made_here_to_a_delete_excluded_then_kept": [
        ("a", "delete", 933081), ("a", "save", 650712), ("a", "push", 978583), ("b", "pull", 199069),
        ("b", "move", 863051), ("b", "pull", 1)],
    "record_made_here_beneath_a_delete_excluded_then_kept": [
        ("a", "key", 632195), ("a", "save", 895297), ("a", "push", 392309), ("b", "pull", 271677),
        ("b", "key", 597512), ("b", "pull", 1)],
    # The same kept record built on through a changed reference: A's pull excludes B's delete
    # of an application program, then A moves a program-SIF link onto that program (seed
    # 96064); and through a new record: a document distribution of a document whose delete
    # A's pull excluded (seed 96071). Every push was refused ("sync.missing_reference").
    "link_moved_onto_a_program_kept_here_by_an_exclusion": [
        ("b", "change", 123456), ("b", "change", 431841), ("b", "delete", 787531), ("b", "move", 82500),
        ("b", "push", 925962), ("a", "pull", 615690), ("a", "key", 229440), ("a", "push", 601231)],
    "distribution_made_for_a_document_kept_here_by_an_exclusion": [
        ("c", "change", 107193), ("c", "delete", 231758), ("c", "save", 799383), ("c", "push", 944681),
        ("a", "pull", 856151), ("a", "create", 922477)],
    # A moves an SRS comment from SIF 1's SRS to SRS 2 and pushes; C deletes SIF 1 and keeps
    # its delete, then deletes SRS 2. C's pull showed the two deletes apart: taking SIF 1 back
    # while keeping SRS 2's delete brought the comment back beneath SRS 2, where the hub holds
    # it, still deleted, and every pull was refused ("sync.missing_reference", seed 200024).
    # A record deleted here beneath one record and moved there beneath another, both deleted
    # here, now ties the two into one conflict.
    "comment_deleted_with_its_sif_here_moved_there_beneath_an_srs_deleted_here": [
        ("a", "move", 418532), ("a", "save", 535652), ("a", "push", 771836), ("a", "create", 982443),
        ("c", "delete", 589099), ("c", "save", 597392), ("a", "move", 511564), ("c", "pull", 243364),
        ("c", "key", 507633), ("b", "key", 151170), ("a", "key", 472597)],
    # C makes a program-SIF link on (program 1, SIF 2) and pushes; A pulls it and moves it to
    # (program 2, SIF 1), both columns in one edit, while C deletes program 2 and pushes. A's
    # "take theirs" put only the link's program back, onto (program 1, SIF 1), the pair of
    # another link: the pull failed with the raw "db.unique" (seed 230157). The link now
    # comes back on its own pair, as the hub holds it.
    "program_taken_back_meets_a_link_pair_raw_unique": [
        ("a", "delete", 42694), ("c", "create", 291291), ("c", "save", 379792), ("c", "push", 191483),
        ("a", "save", 824718), ("a", "push", 4094), ("c", "delete", 42546), ("a", "key", 686976),
        ("c", "pull", 181347), ("c", "push", 249105)],
    # The other way round: A's move of the link to (program 2, SIF 1) reaches the hub first,
    # and C keeps its delete of program 2 ("keep mine"). The link kept C's program and took
    # A's SIF, the pair of another link: every pull was refused ("sync.pull_collides").
    "link_moved_onto_a_pair_beneath_a_program_deleted_here_and_kept": [
        ("a", "delete", 42694), ("c", "create", 291291), ("c", "save", 379792), ("c", "push", 191483),
        ("a", "save", 824718), ("a", "push", 4094), ("a", "key", 686976), ("a", "save", 5), ("a", "push", 5),
        ("c", "delete", 42546), ("c", "pull", 2)],
    # B moves a modification request from SIF 2 to SIF 1 and back, then deletes SIF 2, which
    # clears the request's SIF. C deletes SIF 1 and gives SIF 2 its C&E matrix; C's pull
    # taking SIF 1 back meets that matrix, so C deletes SIF 2 too and takes both back, which
    # gives the request SIF 2 again in C's unpushed work. In the settle C pulls B's cleared
    # SIF and takes it ("take theirs"). C's resolution counted SIF 2 as deleted by that
    # unpushed work, though the work makes it again, and wrote nothing; C's push then gave
    # the request SIF 2 again on the hub while C held none ("settle:differs", seed 200338).
    # A record deleted and made again in unpushed work now clears no reference there.
    "modification_request_sif_differs_after_moves_and_keys": [
        ("b", "move", 955938), ("b", "key", 733558), ("c", "key", 173512), ("c", "key", 569854),
        ("a", "move", 74344), ("a", "push", 301660), ("c", "move", 663096), ("c", "pull", 32967)],
    # A document-hazard link on document 2 is moved by B onto document 1 and given by C
    # another hazard; B pushes, and C's pull keeps its own ("keep mine" on the pair), so C's
    # push puts the link back on document 2 with the new hazard. A has meanwhile deleted
    # document 2 and keeps its delete: the link returned to document 1, where A holds it,
    # but took C's hazard there, the pair of another link of document 1. Every pull was
    # refused ("sync.pull_collides", seed 220095), and the way out named nothing of A's own.
    # The link now returns with the pair it has here.
    "document_link_collides_again_after_a_kept_document_delete": [
        ("a", "delete", 341764), ("b", "key", 855473), ("a", "pull", 628683), ("c", "key", 707287),
        ("b", "save", 789753), ("b", "push", 964235), ("a", "push", 611112), ("c", "pull", 488352),
        ("a", "delete", 779359), ("c", "push", 2903), ("a", "pull", 71238)],
    # C moves an SRS comment from SIF 1's SRS to SIF 2's and deletes SIF 1; A deletes SIF 1
    # too and gives its C&E matrix to a new SIF. A's pull shows its delete against the
    # comment, which C holds elsewhere; "take theirs" brought SIF 1 back for a moment, beside
    # the new SIF holding its matrix: refused ("sync.pull_collides", seed 242044), naming a
    # SIF the hub no longer holds. A record both sides deleted now stays gone, and the
    # comment comes back where C put it.
    "comment_moved_out_of_a_sif_deleted_on_both_sides_whose_matrix_was_given_again": [
        ("c", "move", 254903), ("a", "delete", 848001), ("a", "create", 120756), ("c", "key", 768015),
        ("c", "save", 985688), ("c", "push", 750963)],
    # C points a LOPA scenario at HAZOP entry 2; A deletes study 1 (the scenario's entry 1
    # goes with it) and node 2 (entry 2 with it). B adds an entry under study 1 and pushes;
    # A takes it ("take theirs"), so study 1 comes back and the scenario names entry 1 again.
    # A's next pull takes C's entry 2 for the scenario, which A deleted: empty here, while
    # the resolution version left out the change, counting entry 1 as deleted here, and A's
    # push gave the scenario entry 1 on the hub ("settle:differs", seed 242620). A record
    # deleted and made again here is now one a reference can name.
    "scenario_entry_taken_from_a_deleted_node_after_its_study_came_back": [
        ("b", "create", 694101), ("c", "move", 721982), ("b", "pull", 731354), ("a", "delete", 670629),
        ("a", "delete", 820834), ("a", "save", 943801), ("b", "push", 570534), ("a", "pull", 888569),
        ("c", "move", 771258), ("c", "push", 237100)],
    # C moves a document-SIF link onto another document and pushes; B's pull excludes the
    # move, then B moves the link onto another SIF. On the hub B's change lands on the link
    # as C left it and gives it the pair of another link: every push of B was refused
    # ("sync.push_collides", seed 100340), and the pull showed nothing, since no package
    # brings C's move again. The pull now brings the hub's state of the link against B's
    # change, one conflict on the pair, and either answer lets the push pass.
    "link_moved_here_after_its_move_there_was_excluded": [
        ("c", "key", 386128), ("c", "pull", 462676), ("c", "push", 68263), ("b", "pull", 91757),
        ("b", "move", 251141)],
    # B makes a document and pushes it with a hazard's move; A's pull excludes the new
    # document. B then moves a document-hazard link onto it, while C, not having pulled,
    # moves the same link onto another hazard. A's pull brought B's move and C's: the link
    # ended on B's document, which A lacked, but only the last row's image (C's view, still
    # on the old document) was looked at for records to bring from the hub, and every pull
    # of A was refused ("sync.missing_reference", seed 244023).
    "link_moved_onto_a_document_excluded_here_then_moved_again_elsewhere": [
        ("b", "create", 566605), ("b", "move", 663465), ("c", "move", 12175), ("b", "push", 340563),
        ("a", "pull", 572125), ("b", "key", 938519)],
    # C deletes SIF 2 (SRS 2 with it) and pushes, then deletes SRS 1 with its revision. B moves
    # that revision to SRS 2 and deletes SRS 2 (the revision with it); A moves it to SRS 2 and
    # back. At the settle C takes SRS 1 back ("take theirs"): the revision, which B's rows
    # delete and the hub lacks, came back as the incoming rows leave it, beneath SRS 2, which
    # nothing holds, and every pull of C was refused ("sync.missing_reference", seed 244648).
    # It now comes back beneath SRS 1, where C had it, and goes again with B's delete.
    "revision_taken_back_beneath_an_srs_deleted_there_with_it": [
        ("c", "key", 394550), ("b", "move", 643191), ("b", "key", 79626), ("b", "key", 567580),
        ("b", "delete", 382610), ("c", "save", 735589), ("b", "key", 872661), ("b", "change", 920735),
        ("b", "pull", 384354), ("c", "push", 833136), ("a", "move", 753618), ("a", "key", 901923),
        ("c", "key", 411631)],
    # C makes a program-SIF link on (program 2, SIF 1) and pushes; B pulls it. A moves an SRS
    # comment of SIF 1 away and back, and moves its own link from (program 1, SIF 1) onto C's
    # pair; B deletes SIF 1, both links with it. In the settle A meets C's link, removes its
    # own and pushes the move and the delete. B's pull shows SIF 1 in conflict over the
    # comment, and "take theirs" brought A's link back as A's rows left it before its delete,
    # on C's pair beside C's link, also taken back: every pull was refused
    # ("sync.pull_collides", seed 330043). A record the incoming rows delete, and the hub no
    # longer holds, now stays gone.
    "program_link_collides_again_after_a_sif_taken_back": [
        ("a", "move", 203251), ("c", "create", 74313), ("b", "move", 501479), ("c", "move", 299356),
        ("c", "push", 596160), ("b", "push", 764850), ("a", "key", 861493), ("b", "key", 981112)],
    # B moves a document-SIF link onto another document; A deletes SIF 2, and with it the
    # link holding that document with SIF 2; C moves the first link onto SIF 2. C's pull
    # merges the two moves into the pair of the link A's delete removed, which "keep mine"
    # on SIF 2 keeps here: refused for ever ("sync.pull_collides", seed 370424), with no
    # conflict shown and nothing of C's own holding the pair the hub's link holds. A record
    # an answer may keep against a delete made there still holds its key, and the merged
    # link is now a conflict of its own.
    "document_link_merged_onto_a_link_kept_against_a_delete": [
        ("b", "key", 148710), ("b", "key", 911050), ("a", "key", 857162), ("c", "delete", 370679),
        ("c", "move", 481379), ("a", "delete", 254413)],
    # C moves a program-SIF link to another program and deletes the program it left; B moves
    # the same link to another SIF. Merged, the link would stand on a pair another link holds,
    # so C's pull asks which side the link takes. "Take theirs" put the link back on the
    # deleted program: C read that program as empty and the pull failed with the raw
    # "NOT NULL constraint failed" (seed 390549). Now the link takes the program the hub
    # holds, and that program comes back at C as the hub holds it.
    "program_link_taken_back_to_a_program_deleted_here": [
        ("c", "key", 479597), ("c", "delete", 508062), ("b", "move", 860249)],
    # B moves a HAZOP entry from node 1 (study 1) to node 2 (study 2) and pushes; C's pull
    # excludes the move, so C keeps the entry beneath node 1. B then deletes study 1. C's pull
    # of that delete took the entry with node 1, though the hub keeps it beneath node 2, and
    # left the LOPA scenario that names the entry NULL on C alone
    # ("settle:differs:lopa_scenario", seed 380405). A record an incoming delete would take
    # with it here while the hub keeps it now comes from the hub, where the hub holds it.
    "lopa_scenario_differs_after_a_move_and_a_delete": [
        ("b", "create", 75309), ("c", "create", 467866), ("c", "save", 389674), ("b", "key", 69970),
        ("b", "move", 798927), ("c", "push", 204019), ("b", "push", 735053), ("b", "delete", 892599),
        ("c", "pull", 376279)],
    # B moves an SRS cross-reference from SIF 2's SRS to SIF 1's, deletes SIF 2's SRS, makes
    # it again (the SIF is its unique key) and moves the cross-reference onto the new one, all
    # in one version. Its net change moves it from the deleted SRS to one that can only be
    # made once that is gone, so the delete's cascade took it along and every push of B was
    # refused ("push:sync.delete_removes_saved:again", seed 590581 of 60 steps, classic
    # world). A waiting record that moves away from a deleted one now leaves it first.
    "moved_through_another_parent_onto_one_made_again": [
        ("b", "move", 407057), ("b", "key", 765170), ("b", "key", 841165), ("b", "move", 906797)],
    # C moves a document-hazard link into document 2 and pushes; A deletes document 2 (a link
    # to hazard 2 with it) and gives the moved link hazard 2. A's "take theirs" on the
    # document brought that link back and put the moved one, merged, on its pair: refused
    # ("sync.pull_collides"), and the way out named nothing of A's own
    # ("pull:sync.pull_collides:again", seed 590472 of 60 steps, classic world). A row that
    # "take theirs" on a delete made here brings back now counts as holding its key: the
    # moved link is one more question.
    "moved_link_merged_onto_a_pair_taken_back_with_its_document": [
        ("c", "move", 11891), ("c", "pull", 948141), ("a", "delete", 576085), ("a", "key", 930621),
        ("c", "push", 607300)],
}

# Shapes the generator found whose fault is still open: each fails until it is mended, then
# moves up to NAMED. Run by `make sync-aperti`, not by `make test`.
OPEN = {
}

# Shapes found in the team's world (every role acting, workflows, kills, a late clone), kept as
# cases: name -> steps. Those still open are in OPEN_TEAM.
NAMED_TEAM = {
    # Each found open, now mended (the preview names a shared code; a promotion saved earlier
    # in the push counts; roles end equal):
    # A and C each make a change request with the number left to the program: both get
    # MOC-001, the pull shows nothing and every workstation ends with two MOC-001
    # ("codes:shared", seeds 200, 231, 321); the same with two SIFs given one code (SIF767,
    # seeds 300, 325).
    "change_request_numbered_alike_on_two_workstations": [("a", "code", 862583), ("c", "code", 724894)],
    # A's administrator makes utente-3 an administrator and saves; utente-3 signs in on A and
    # changes capo's roles. The push is refused for good ("sync.forbidden_change" on
    # user_role, seed 616): the hub does not count the promotion saved earlier in the same push.
    "administrator_made_here_manages_a_user_before_the_push": [
        ("a", "user", 547740), ("a", "signin", 116445), ("a", "user", 68096)],
    # vice, an administrator, makes user utente-2 on B and pushes it; C's administrator has
    # meanwhile taken vice's administrator role away, unpushed. Every pull of C is refused
    # ("sync.forbidden_change" on user_profile, seed 610), for vice's package. The same with
    # vice renamed and demoted on D while vice renames sicuro on C (seeds 817, 826).
    "pull_of_a_user_made_by_an_administrator_demoted_here": [
        ("b", "signin", 604542), ("b", "user", 151458), ("d", "user", 728996), ("c", "user", 233281)],
    # A gives membro the roles project manager and safety engineer in place of team member, and
    # pushes; C's pull excludes the delete of the team member role. After everyone settles
    # membro holds {project_manager, safety_engineer, team_member} on C and two roles
    # everywhere else, for good ("roles:differ", seed 2, found with a push killed at the hub;
    # the same with the administrator role given on one workstation, seed 2011).
    "role_given_up_elsewhere_excluded_here": [("a", "user", 702263), ("a", "push", 1), ("c", "pull", 936977)],
    # The administrator makes user utente-2 and leaves it unsaved; a team member signs in on
    # the same workstation, and the save before the pull is the team member's version: every
    # push is refused for good ("sync.forbidden_change" on user_profile). Also with a role
    # changed (user_role) and on every workstation (seeds 212, 219, 228, 313, 317, 324, 4016).
    # Now the version is set aside, and an administrator redoes or drops it.
    "unsaved_user_change_saved_by_a_team_member": [("a", "user", 55674), ("a", "signin", 880284)],
    # The second administrator, vice, makes user utente-2 on B; meanwhile A's administrator takes
    # vice's administrator role away and pushes. B's pull brings the demotion, and B's push of
    # vice's user is refused for good ("sync.forbidden_change" on user_profile, seed 418), B's
    # other work with it. Now set aside, as the shape above.
    "administrator_demoted_elsewhere_before_the_push": [
        ("b", "signin", 22068), ("b", "user", 259630), ("a", "user", 815076)],
    # C's administrator makes user utente-2 (team member) and leaves it unsaved; membro, a team
    # member, signs in on C. B makes its own utente-2 and pushes. C's pull saves membro's
    # version and takes the hub's utente-2 ("take theirs"): the role C made for it was gone
    # from C with no delete in C's history ("history:gone", seed 4030). Now the pull records
    # the delete, carried with the commits that made the role, never pushed.
    "user_made_here_taken_from_the_hub_by_a_team_member": [
        ("c", "user", 283799), ("c", "signin", 750006), ("b", "user", 547408)],
    # B computes a new verification of SIF 2 (revision 2 current, revision 1 no longer) and
    # pushes; D, cloned before, pulls excluding the new verification, so its pull makes
    # revision 1 current again and D pushes that. A's pull then normalises the current
    # verification back, D's the other way, and so on: the workstations never settle
    # ("settle:endless", seed 718, each pull answering "verificheNormalizzate": 1). Now a
    # SIF whose revisions here are not the hub's keeps the hub's choice.
    "current_verification_excluded_then_normalised_back_and_forth": [
        ("b", "many", 970106), ("b", "save", 1), ("d", "pull", 794520), ("b", "push", 746597), ("d", "pull", 5271)],
    # B's administrator makes user utente-3 and leaves it unsaved; utente-3 signs in on B and
    # its save holds its own creation, which the push sets aside (its author unknown to the
    # hub). Every push utente-3 made was then refused by the hub after the package was written
    # ("sync.forbidden_change" on user_profile, seeds 5355, 5425, 10058), naming no way out.
    # Now the push is refused before anything is written ("sync.pusher_set_aside", naming the
    # version), and an administrator redoes the version and pushes the rest.
    "user_signed_in_whose_own_creation_is_set_aside": [
        ("b", "user", 860270), ("b", "create", 398586), ("b", "signin", 124501)],
    # B gives membro the administrator role in place of team member (and vice team member in
    # place of administrator) and pushes; membro signs in on A. C's pull excludes the create of
    # membro's administrator role but applies the delete of membro's team member role of the
    # same version, so membro holds no role on C; C's push then sends only the delete of the
    # administrator role, and the hub, A and C all leave membro without a role (B keeps
    # administrator). In the settle A's push answers "auth.forbidden" (roles: every role) for
    # membro signed in there (seed 20103). Now excluding one of a user's incoming roles keeps
    # all of that user's roles as they are here, and the next push gives the others that set.
    "push_by_a_user_left_without_a_role": [
        ("b", "flow", 900386), ("b", "user", 666628), ("b", "user", 10381), ("b", "push", 318418),
        ("a", "signin", 4721), ("c", "pull", 585733)],
    # D's administrator renames user sicuro to utente-3 and leaves it unsaved; capo, a project
    # manager, signs in on D. B deactivates sicuro and pushes. D's pull saves capo's version
    # and merges B's change (no conflict: other fields); the pull marks capo's rename as
    # carried by B's package, as if D held the hub's user, but D keeps "utente-3": it is never
    # pushed nor set aside, and D differs from the hub for good
    # ("settle:differs:user_profile", seed 20009; seed 10322 of 150 steps shrinks to the same
    # shape on C, A changing sicuro). Now the pull leaves the rename pending, as it is
    # not the hub's, and the push sets capo's version aside for an administrator.
    "user_renamed_unsaved_merged_by_a_project_manager_pull": [
        ("d", "key", 338646), ("b", "user", 410938), ("d", "signin", 230263)],
    # C deletes SIF 2 (its FS assessment loses the reference) and makes a SIF from SIF 2's C&E
    # matrix; D computes a verification of SIF 2 and pushes. C's pull meets the matrix twice
    # ("chiaveDoppia" on sif, C keeps its own) and SIF 2's delete against D's work. C's push
    # carries the delete and the making again of one SIF, which the hub reads as a change, so
    # the FS assessment's sif_id stayed empty on C alone ("settle:differs:fs_assessment", seed
    # 10241 of 150 steps). Now the references C's delete cleared come back on C as the hub holds them.
    "sif_deleted_its_matrix_taken_here_work_beneath_it_elsewhere": [
        ("c", "delete", 813963), ("d", "many", 933927), ("d", "user", 379523), ("c", "many", 185770),
        ("d", "kill", 390044), ("c", "pull", 736991)],
    # vice, an administrator, signs in on D and on B; A's administrator takes vice's
    # administrator role away. Vice gives utente-1 the administrator role on D and on B, and
    # each saves. After A's push both pushes set vice's version aside, and each workstation's
    # administrator redoes it. B pushes its role row; D's pull meets D's own row of the same
    # user and role, and every pull of D is refused ("sync.pull_collides" on user_role, seed
    # 10308 of 150 steps): the commits set aside counted as having left D, so the two rows were
    # not made one. Now a role made here, set aside and redone is still this file's own, and
    # takes the hub's identity.
    "same_role_given_on_two_workstations_set_aside_and_redone": [
        ("d", "signin", 987067), ("a", "user", 737550), ("d", "user", 184618), ("b", "signin", 99861),
        ("b", "user", 658027)],
    # A's administrator makes user utente-3 and leaves it unsaved; sicuro, a safety engineer,
    # signs in on A and names utente-3 as the reporter of a SIF demand. The push sets sicuro's
    # user change aside and sends the demand, whose reporter the hub lacks and holds as NULL;
    # the administrator's redo then sends the user alone, and the demand's reporter stays
    # empty on the hub and everywhere but A ("settle:differs:sif_demand", seed 10737 of 150
    # steps). Now the redo gives the hub back the references to the records it makes.
    "reference_to_a_user_set_aside_then_redone": [("a", "key", 625271), ("a", "signin", 676500),
                                                  ("a", "change", 702445)],
    # C's administrator renames membro to utente-3 and gives it other roles; C pushes, and A's
    # pull excludes the rename but takes the roles. The user holds the same roles everywhere,
    # yet the check of the roles, reading users by their user id, saw membro on A and
    # utente-3 elsewhere ("roles:differ", seed 10638 of 150 steps), though the rename
    # excluded is a record A may hold otherwise. Now the roles are compared user by user
    # identity.
    "rename_of_a_user_excluded_its_roles_taken": [
        ("b", "delete", 174758), ("c", "flow", 502399), ("b", "pull", 451032), ("c", "change", 944242),
        ("c", "change", 475459), ("c", "move", 932526), ("c", "key", 38239), ("b", "push", 697810),
        ("c", "push", 926820), ("a", "pull", 344892)],
    # C's administrator makes user utente-3 (administrator, project manager) and leaves it
    # unsaved; sicuro, a safety engineer, signs in on C and makes a distribution of a document
    # to utente-3. The push sets sicuro's user change aside but collects the distribution,
    # whose recipient the hub lacks: every push of C is refused ("sync.missing_reference" on
    # document_distribution, recipient_id; seed 11034 of 150 steps). Now the push holds back,
    # with the version set aside, the rows that name a record it makes through a reference
    # that may not be empty; the redo carries them, a drop removes them.
    "record_referring_to_a_user_set_aside": [("c", "user", 77130), ("c", "signin", 24218),
                                             ("c", "create", 233158)],
    # A's administrator takes vice's administrator role away and leaves it unsaved; capo, a
    # project manager, signs in on A and saves it: the push sets it aside. C does the same to
    # vice and pushes. A's administrator drops the version before pulling: vice's records took
    # the hub's state one by one, so the administrator role went and C's team member role did
    # not come, and every pull of A answered "auth.forbidden" (roles: every role) for vice
    # signed in there, left without a role (seed 10804 of 150 steps, shrunk from 15 steps with
    # a kill). Now a drop takes back the user's roles whole, as the hub gives them.
    "pull_forbidden_after_a_set_aside_demotion_answered": [
        ("a", "user", 863548), ("c", "user", 602246), ("a", "signin", 514851), ("a", "save", 618288),
        ("c", "user", 131978), ("a", "push", 807114), ("c", "push", 629170), ("a", "aside", 461953),
        ("a", "signin", 369682)],
    # D's administrator deactivates utente-1 and saves, then makes it active again unsaved;
    # utente-1, a team member, signs in on D and saves its own reactivation. The push sets that
    # version aside (its author no administrator) and sends the deactivation: the hub then
    # finds the pusher inactive and refuses every push of utente-1 for good
    # ("sync.forbidden_change" on user_profile, seed 40756 of 60 steps), after the package was
    # written. The check before writing looked only for a pusher unknown to the hub. Now the
    # push is refused before anything is written ("sync.pusher_disabled", naming the user),
    # and another user pushes the work.
    "push_by_a_user_whose_own_reactivation_is_set_aside": [
        ("d", "user", 519604), ("d", "user", 420585), ("d", "signin", 804383)],
    # A deactivates capo and pushes; D's pull excludes that change, so capo stays active on D
    # and nothing is sent back (no resolution version). capo signs in on D, and every push
    # of D is refused by the hub for good ("sync.forbidden_change" on user_profile, seed 50332
    # of 150 steps): the pusher is inactive on the hub, which D never learns. The hub keeps
    # the excluded change, as for any record. Now the push is refused before anything is
    # written, as the shape above.
    "push_by_a_user_deactivated_elsewhere_excluded_here": [
        ("a", "user", 411583), ("d", "save", 925088), ("a", "push", 446403), ("d", "flow", 844093),
        ("d", "pull", 534350), ("d", "signin", 84418)],
    # vice, an administrator, makes utente-3 on B and saves; utente-3 signs in on B and saves
    # the FSMP document, which then names utente-3 as its last editor. A's administrator takes
    # vice's administrator role away and pushes; B's push sets vice's version aside and sends
    # the document, whose editor the hub lacks: the hub holds it with no editor, B with
    # utente-3, also after an administrator redoes or drops the version, for good
    # ("settle:differs:safety_document" on updated_by, seed 61048 of 150 steps). Now the redo
    # gives the hub back the references to the records it makes, and a drop clears them here.
    "record_edited_by_a_user_whose_creation_is_set_aside": [
        ("b", "signin", 775875), ("b", "user", 501011), ("b", "signin", 352490), ("b", "flow", 901072),
        ("a", "user", 620007), ("b", "aside", 396543)],
    # C's administrator makes user utente-2 (project manager) and leaves it unsaved; B makes
    # its own utente-2 (safety engineer) and pushes. D, cloned before, pulls excluding the
    # create of that user's one role: D takes the user without a role, and its resolution
    # version took the role away on the hub. utente-2 signs in on C, whose pull takes the
    # hub's utente-2 ("take theirs") and then D's delete, and C's push answered
    # "auth.forbidden" (roles: every role) for utente-2, left without a role everywhere (seed
    # 90068 of 100 steps). Now a user a pull makes takes its roles whole, excluded or not.
    "role_of_a_user_made_by_the_pull_excluded": [
        ("c", "key", 188128), ("d", "pull", 335717), ("b", "user", 300442), ("b", "push", 8987),
        ("d", "pull", 800286), ("c", "signin", 852256)],
    # A swaps two users' ids (capo and sicuro, through a third) and makes both active; D
    # deactivates its sicuro, unsaved; B deactivates capo and pushes. D's pull met the swap as
    # a chain of keys held twice, though D changed only sicuro's active flag, and took
    # theirs: capo, which D never changed, took the image of A's row, saved before A pulled
    # B's change, and stayed active on D while inactive on the hub and elsewhere
    # ("settle:differs:user_profile" on active, seeds 80328 and 80078 of 150 steps). Now a
    # record whose key only the other side changed ties no chain, and a record taken whole
    # takes the state the hub holds.
    "user_active_here_inactive_on_the_hub": [
        ("b", "user", 735111), ("d", "user", 968461), ("a", "key", 207095), ("b", "push", 419750)],
    "user_active_here_inactive_on_the_hub_after_a_push": [
        ("b", "user", 842547), ("b", "push", 122265), ("c", "key", 226415), ("a", "user", 54059),
        ("c", "push", 169457)],
    # B takes vice's administrator role away and pushes; C's pull excludes that delete, so its
    # unpushed resolution makes vice's administrator row again for the hub. Before C pushes,
    # B gives vice the administrator role again, a new row, and pushes: every pull of C was
    # refused "sync.pull_collides" on that role, and no way out worked, a role being no
    # record the generic commands change (seed 180134 of 150 steps). Now a record made again
    # here against the hub's delete takes the incoming record's identity, as one made here.
    "role_kept_here_against_its_delete_given_again_there": [
        ("b", "key", 568808), ("b", "attach", 132541), ("b", "create", 566340), ("b", "user", 791228),
        ("b", "save", 823866), ("b", "kill", 343119), ("b", "user", 497801), ("c", "pull", 513291)],
    # C's administrator makes utente-2 unsaved; utente-2 signs in, moves a HAZOP entry, saves,
    # and moves it again, unsaved. The push sets utente-2's creation aside, and the entry
    # travels naming no editor; the administrator redoes the version, which wrote the entry
    # as it stood, the unsaved move included, as its state before and after: the next save
    # found nothing, and the move never reached the hub ("settle:differs:hazop_entry", seed
    # 150290 of 60 steps, met once the clock hours off stamped the records too). Now a redo
    # writes the records as the saved versions hold them, and unsaved work stays unsaved.
    "redo_over_work_not_saved": [("c", "user", 120013), ("c", "signin", 28812), ("c", "move", 989616),
                                 ("c", "push", 360397)],
    # C moves a HAZOP entry from node 2 to node 1 and pushes; A's pull excludes the move, so A
    # keeps the entry beneath node 2. D deletes node 2 and B changes the entry, and both
    # push. A's pull of the two took the entry with node 2, though the hub keeps it beneath
    # node 1, and left the LOPA scenario naming it NULL on A alone
    # ("settle:differs:lopa_scenario", seed 160361 of 150 steps): a record the incoming rows
    # change was left to them, which cannot move it. Now it comes from the hub, where the hub
    # holds it, as one they leave alone.
    "entry_kept_by_an_excluded_move_changed_while_its_node_is_deleted": [
        ("c", "move", 820331), ("c", "save", 413738), ("c", "push", 964809), ("a", "pull", 884265),
        ("d", "delete", 155246), ("b", "change", 499746), ("d", "save", 831037), ("d", "push", 795260),
        ("b", "pull", 418758), ("b", "kill", 711992)],
    # capo changes a LOPA scenario on A, unpushed; sicuro moves it on C, whose clock is hours
    # ahead, and pushes. A's pull merged the two and put back the time and author of capo's
    # change, which the hub ends with, but left the pulled ones on record; sicuro's next
    # change on A then recorded no change of author, and the hub kept capo while A held
    # sicuro ("settle:differs:lopa_scenario" on updated_by, seed 180385 of 150 steps). Now
    # the apply leaves this file's own time and author of such a record in place, on record.
    "stamps_of_a_record_changed_on_both_sides": [
        ("c", "delete", 640784), ("a", "signin", 870384), ("c", "signin", 827036), ("c", "move", 91405),
        ("a", "change", 223342), ("c", "push", 844068), ("a", "save", 55677), ("a", "signin", 603771),
        ("a", "push", 495377), ("a", "move", 880921)],
    # B's administrator gives membro the roles project manager and safety engineer in place of
    # team member, unsaved; membro signs in and saves, so the version is set aside, and the
    # administrator redoes it. The new project manager row took the id of the team member
    # row, whose delete the redo had just written: read by that id, the project manager role
    # was found gone and never sent (seeds 260040, 280032 and 290042 of 150 steps, on the
    # first form of the redo's reading of the saved versions). Now the redo reads every
    # state before it writes.
    "redo_of_roles_given_in_place_of_another": [("b", "key", 884319), ("b", "signin", 874058)],
    # A's administrator deactivates vice, unsaved; capo signs in and saves, so the version is
    # set aside. The administrator then gives vice safety engineer and team member in place of
    # the administrator role, saved, and drops the set-aside version: the drop gave vice the
    # hub's roles whole, the administrator role again, and the push of the later change took
    # it away on the hub only ("settle:differs:user_role", seed 360120 of 150 steps). Now a
    # drop puts this file's later unpushed work over the hub's state.
    "drop_under_later_work_on_the_same_user": [
        ("a", "user", 301882), ("a", "signin", 836989), ("a", "pull", 744971), ("a", "push", 738807),
        ("a", "signin", 247185), ("a", "user", 415889), ("a", "aside", 627110)],
    # A makes utente-1 an administrator beside team member and pushes; C pulls it, where
    # utente-1 is signed in. Then B's administrator gives utente-1 the administrator role
    # alone, and utente-1 on C gives themself team member alone; B pushes first. C's pull
    # merged the two changes row by row: B's took team member away, C's the administrator
    # role, and utente-1 was left with no role at all, a set neither side chose; C's push
    # answered "auth.forbidden" (seed 460023 of 150 steps; also 460286, 480306). Now both
    # sides changing one user's roles is one question whose answer keeps one side's set whole.
    "roles_of_one_user_changed_on_both_sides": [
        ("c", "signin", 378134), ("a", "user", 541696), ("a", "push", 515470), ("c", "pull", 213624),
        ("b", "user", 106591), ("c", "user", 615523)],
    # B's administrator swaps capo's and vice's user ids, giving both team member (vice's new
    # row), and saves; then gives vice the administrator and safety engineer roles in place of
    # it, unsaved, and utente-1 saves that. B's push set aside utente-1's version, as it
    # should, and also the administrator's making of vice's team member row, which it takes
    # away: vice held no role on the hub, and D's user signed in as vice could not pull
    # ("pull:auth.forbidden:again", seed 460286 of 150 steps). Now only a record a set-aside
    # version makes waits with it.
    "role_given_by_an_administrator_taken_away_in_a_version_set_aside": [
        ("b", "key", 7769), ("b", "pull", 935381), ("a", "key", 830363), ("a", "push", 715399),
        ("b", "user", 265904), ("b", "signin", 287770), ("b", "push", 565017), ("d", "signin", 215390)],
    # B sets a composite device's route by hand and pushes; C gives it a component, which it
    # then follows, and pushes after a kill. D, cloned now, brought the device back to its
    # components on opening, as every opening does, but the clone then cleared that unsaved
    # change: D held another route than the hub with nothing to push
    # ("settle:differs:device", seed 550251 of 150 steps). Now the clone keeps it unsaved.
    "clone_of_a_composite_device_changed_apart_from_its_components": [
        ("b", "change", 581456), ("b", "save", 147610), ("b", "push", 705337), ("c", "create", 912864),
        ("c", "move", 343212), ("c", "kill", 840915), ("d", "pull", 544434)],
    # B's administrator makes utente-2 (administrator, project manager), unsaved, and a team
    # member saves it; A makes its own utente-2 (safety engineer) and pushes. B's
    # administrator pulls keeping B's user, whose resolution takes A's role away. B's push set
    # the team member's version aside but sent the removal: utente-2 held no role anywhere,
    # and signed in on A could not pull ("pull:auth.forbidden:again", seed 550445 of 150
    # steps). Now a later role change of a user whose roles a waiting version sets waits too.
    "user_kept_here_whose_creation_is_set_aside": [
        ("b", "user", 529692), ("b", "signin", 910093), ("a", "user", 395621), ("b", "user", 918184),
        ("a", "move", 267615), ("a", "push", 761126), ("b", "signin", 824367), ("b", "push", 131502),
        ("a", "save", 481103), ("a", "push", 594819), ("a", "signin", 74647)],
    # A adds a revision beneath SIF 1's SRS. C deletes SIF 1, with its SRS, makes SIF 3 with
    # SIF 1's C&E matrix and an SRS for it; A gives SIF 1 that matrix again. C's pull asked
    # about SIF 3, which takes SIF 1's identity, and about the SRS deleted here with A's
    # revision beneath it. Taking theirs on both brought that SRS back to SIF 1, which C's
    # own new SRS held then: refused, again after the way out it named ("pull:
    # sync.pull_collides:again", seed 630134 of 100 steps). Now the SRS an answer may bring
    # back comes from the hub and meets C's new SRS as an SRS made on both sides: one
    # question, on the SRS.
    "srs_brought_back_to_a_sif_whose_slot_a_new_srs_here_holds": [
        ("a", "create", 833213), ("c", "delete", 983308), ("c", "key", 383079), ("c", "create", 839128),
        ("a", "key", 277514)],
    # C deletes both SIFs, then a device they used, and pushes; A takes C's deletes. B,
    # meanwhile, copies SIF 1 with its devices. A device in use cannot be deleted, so the
    # delete met B's new use of it only in B's pull: no question, and the raw
    # "db.foreign_key" on every pull ("pull:db.foreign_key", seed 730269 of 150 steps). Now
    # a use made here of a device deleted elsewhere lies beneath it, as a cascade's row does.
    "device_deleted_elsewhere_used_here_by_a_sif_copy": [
        ("a", "move", 692216), ("c", "key", 950245), ("c", "key", 448838), ("a", "push", 793783),
        ("c", "save", 789501), ("c", "delete", 964739), ("b", "many", 729186), ("c", "push", 349730)],
    # A team member on C pulls excluding a role row and is refused ("auth.forbidden"), as
    # only an administrator may; the pull's next preview asks about a user's roles. The
    # generator's way out took theirs only in the answers given before the refusal, and
    # answered the new question with "keep mine", refused again ("pull:auth.forbidden:again",
    # seed 740118 of 150 steps: the generator's reading, not the program's). Now a pull
    # refused so takes the users and roles of later questions as the hub holds them too.
    "roles_question_after_a_team_member_was_refused_an_exclusion": [
        ("a", "key", 126777), ("c", "key", 541924), ("c", "many", 77492), ("d", "create", 932535),
        ("d", "delete", 78254), ("c", "create", 203413), ("b", "code", 432304), ("d", "create", 668042),
        ("c", "key", 876447), ("b", "push", 703903), ("c", "signin", 58485), ("c", "push", 47783),
        ("d", "move", 266183), ("d", "user", 997724), ("d", "kill", 53507), ("a", "move", 984467),
        ("c", "pull", 800635), ("c", "change", 132792)],
    # B's administrator deactivates vice and saves, then makes vice active again, unsaved; vice
    # signs in on B and swaps the user ids of capo and sicuro through a third id, saving
    # between ("scambio": vice's reactivation and sicuro renamed; then capo and sicuro
    # renamed). The push, by vice, sets both of vice's versions aside (vice is inactive on the
    # hub once the deactivation is in) and is refused ("sync.pusher_disabled"); the
    # administrator pushes the deactivation. The administrator then drops the first version
    # set aside: the drop gives sicuro's record back the hub's user id "sicuro", which capo's
    # record holds here from the later version still set aside, and answered the raw
    # "db.unique" on user_profile.user_uid (seed 5036 of 60 steps, found by the search of
    # `make sync-mutanti` and on the unplanted build alike). The drop now takes along every later
    # version set aside that changes a record it gives back.
    "drop_of_a_version_whose_swap_a_later_version_set_aside_completes": [
        ("b", "handover", 489444), ("b", "aside", 248349)],
    # A's administrator gives membro the administrator role beside team member, unsaved;
    # membro signs in on A, makes a device and saves it with the promotion (before a pull),
    # then gives themself safety engineer alone, saved and pushed: both of membro's versions
    # are set aside. The administrator then gives sicuro the administrator role, unsaved;
    # sicuro signs in and saves it, set aside too. Once an administrator has redone or dropped
    # every version left and everyone has settled, A holds an administrator role row the hub
    # and the other workstations lack, with nothing left to push
    # ("settle:differs:user_role", seed 5042 of 60 steps, found by the search of
    # `make sync-mutanti` and on the unplanted build alike): the redo of membro's second version
    # recorded the removal of the role the first one gave at that role's old row id, which
    # sicuro's new role held by then, and the redo of sicuro's version read that role as gone.
    # A record gone from here is now recorded gone at a row id no record holds.
    "administrator_roles_given_and_taken_in_versions_set_aside": [
        ("a", "handover", 834962), ("a", "pull", 168244), ("a", "roles_edge", 291711), ("a", "handover", 824217)],
}

OPEN_TEAM = {
}

# (kind, weight) of the steps drawn.
KINDS = [("create", 3), ("change", 2), ("delete", 1.5), ("move", 2.5), ("key", 3), ("save", 3),
         ("push", 2), ("pull", 2), ("restart", 0.3)]


# The team's world draws these besides.
TEAM_KINDS = KINDS + [("signin", 2), ("user", 2), ("flow", 3), ("many", 1.5), ("attach", 0.7), ("code", 2),
                      ("kill", 0.6), ("aside", 0.8), ("pull_aimed", 1.5), ("handover", 1.2), ("roles_edge", 1),
                      ("pull_mixed", 1.5)]


class Failure(Exception):
    """A fault of the program: `kind` is what shrinking keeps, `detail` what a reader needs."""

    def __init__(self, kind, detail=""):
        super().__init__(f"{kind}: {detail}")
        self.kind, self.detail = kind, detail


# -- the schema, read from a real project file ------------------------------------------------
class Schema:
    def __init__(self, path):
        db = sqlite3.connect(path)
        try:
            names = [r[0] for r in db.execute("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")]
            self.columns, self.fks, self.checks = {}, {}, {}
            for t in names:
                cols = db.execute(f'PRAGMA table_info("{t}")').fetchall()
                if "global_uid" not in [c[1] for c in cols]:
                    continue
                self.columns[t] = cols
                self.fks[t] = {r[3]: (r[2], r[6]) for r in db.execute(f'PRAGMA foreign_key_list("{t}")')}
                sql = db.execute("SELECT sql FROM sqlite_master WHERE name = ?", (t,)).fetchone()[0]
                self.checks[t] = checks_of(sql)
        finally:
            db.close()
        self.keys = unique_keys(path)
        # Every CASCADE and SET NULL reference between tracked tables a user may set.
        self.relations = [(t, c, p, action) for t, refs in sorted(self.fks.items()) for c, (p, action) in
                          sorted(refs.items()) if action in ("CASCADE", "SET NULL") and c not in SYSTEM
                          and p in self.columns]

    def order(self):
        """Tracked tables, parents before children."""
        done, out = set(), []
        pending = sorted(self.columns)
        while pending:
            for t in pending:
                needs = {p for c, (p, _) in self.fks[t].items() if p != t and c not in SYSTEM and p in self.columns}
                if needs <= done:
                    done.add(t)
                    out.append(t)
                    pending.remove(t)
                    break
            else:
                out.extend(pending)
                break
        return out

    def depth(self, table):
        """Levels of CASCADE parents above a table's records (a grandchild has two)."""
        seen, level, t = {table}, 0, table
        while True:
            up = [p for c, (p, a) in self.fks[t].items() if a == "CASCADE" and p not in seen and p in self.columns]
            if not up:
                return level
            t = up[0]
            seen.add(t)
            level += 1


def checks_of(sql):
    """Column -> allowed values of the CHECK constraints a value of it must meet."""
    out = {}
    for col, words in re.findall(r'CHECK\s*\(\s*"?(\w+)"?\s+IN\s*\(([^)]*)\)\s*\)', sql, re.I):
        out[col] = [w.strip().strip("'") for w in words.split(",")]
    for col, low, high in re.findall(r'CHECK\s*\(\s*(?:"?\w+"?\s+IS\s+NULL\s+OR\s+)?"?(\w+)"?\s+BETWEEN\s+'
                                     r'([-\d.]+)\s+AND\s+([-\d.]+)\s*\)', sql, re.I):
        out[col] = ("range", float(low), float(high))
    return out


# -- one workstation -------------------------------------------------------------------------
class Workstation:
    """One workstation's program on its project file, with the user signed in there. In the
    team's world it is the test driver, with the hub's lock times of a killed holder and a
    folder of pauses (`env`)."""

    def __init__(self, name, path, config, env=None):
        self.name, self.path, self.config, self.env = name, path, config, env
        self.excluded = set()
        self.vlm = None
        self.user = "admin"
        self.start()

    def start(self):
        self.vlm = VlmCmd(self.config, self.env)
        self.expect_ok("progetto_apri", {"percorso": self.path})
        self.sign_in(self.user)

    def sign_in(self, uid):
        """Signs `uid` in with one of the passwords a step may have set; a user this file
        refuses (unknown here, deactivated, without a role) leaves the administrator signed in."""
        if uid != "admin":
            for password in PASSWORDS:
                answer = self.call("accedi", {"uid": uid, "password": password})
                if "ok" in answer and "err" not in answer:
                    self.user = uid
                    return
                if key_of(answer) == "raw":
                    raise Failure("accedi:raw", f"{self.name}: {uid}: {answer}")
        self.expect_ok("accedi", {"uid": "admin", "password": PASSWORD})
        self.user = "admin"

    def stop(self):
        code = self.vlm.close()
        if code != 0:
            raise Failure("crash", f"{self.name}: vlm-cmd ended with {code}")

    def call(self, cmd, args=None):
        try:
            answer = self.vlm.call(cmd, args)
            if self.user != "admin" and key_of(answer) == "auth.user_not_active":
                # The user signed in here was deactivated, here or by a pull: the way out is
                # to sign in as someone else.
                self.sign_in("admin")
                answer = self.vlm.call(cmd, args)
            return answer
        except (RuntimeError, ValueError) as e:
            raise Failure("crash", f"{self.name}: {cmd}: {e}") from e

    def expect_ok(self, cmd, args=None):
        answer = self.call(cmd, args)
        if "ok" not in answer or "err" in answer:
            raise Failure(f"{cmd}:{key_of(answer)}", f"{self.name}: {answer}")
        return answer["ok"]

    def rows(self, sql, params=()):
        db = sqlite3.connect(self.path)
        try:
            return db.execute(sql, params).fetchall()
        finally:
            db.close()

    def local_id(self, table, uid):
        found = self.rows(f'SELECT rowid FROM "{table}" WHERE global_uid = ?', (uid,))
        return found[0][0] if found else None


def key_of(answer):
    if "ok" in answer and "err" not in answer:
        return "ok"
    err = answer.get("err")
    if isinstance(err, dict):
        return err.get("key", "?")
    return "raw"


def question_of(conflict):
    """A conflict as the question it asks: its record, its kind and its field."""
    return (conflict["entity"], conflict["entityGlobalUid"], conflict["tipo"]["tipo"], conflict["tipo"].get("campo"))


def asked_unlike_preview(call, preview, excluded):
    """The rule the preview keeps: the apply, given no answer, asks exactly the questions the
    preview lists, less those of the records excluded (they need none). Returns what differs,
    or nothing. When the preview lists nothing to ask, the pull that follows shows it."""
    if preview["modificheNonSalvate"]:
        return None  # the pull refuses until they are saved, and the save makes a new preview
    left_out = {(x["entity"], x["entityGlobalUid"]) for x in excluded}
    shown = {question_of(k) for k in preview["conflitti"] if (k["entity"], k["entityGlobalUid"]) not in left_out}
    if not shown:
        return None
    answer = call("sync_applica_pull", {"risoluzioni": [], "escludi": excluded})
    if "err" in answer:
        # Only an administrator may exclude users and roles: refused before any question.
        if key_of(answer) == "auth.forbidden":
            return None
        return f"the apply without answers failed: {answer}"
    asked = {question_of(k) for k in answer["ok"]["conflitti"]}
    if asked == shown:
        return None
    return f"asked and not shown: {sorted(asked - shown)}; shown and not asked: {sorted(shown - asked)}"


# -- a run of one sequence -----------------------------------------------------------------
class Run:
    """One sequence of steps on a fresh copy of the set-up."""

    def __init__(self, base, schema, creatable, folder):
        self.schema, self.creatable = schema, creatable
        shutil.copytree(base, folder)
        self.folder = folder
        hub = os.path.join(folder, "hub")
        self.ws = {}
        for name in NAMES:
            path = os.path.join(folder, name + ".velmaro")
            with sqlite3.connect(path) as db:
                db.execute("UPDATE hub_sync_state SET hub_folder = ?", (hub,))
            db.close()
            self.ws[name] = self.workstation(name, path)
        self.log = []
        self.decided = {}  # version set aside -> "rifai" or "scarta"

    def workstation(self, name, path):
        return Workstation(name, path, os.path.join(self.folder, "config-" + name), dict(RULE))

    def close(self):
        for w in self.ws.values():
            if w.vlm is not None:
                try:
                    w.stop()
                except Failure:
                    pass
                w.vlm = None

    # -- steps ------------------------------------------------------------------------------
    def step(self, n, step):
        name, kind, seed = step
        w, rng = self.ws[name], random.Random(seed)
        if os.environ.get("VLM_GEN_DEBUG"):
            print(n, step)
        getattr(self, "do_" + kind)(w, rng, n)
        self.check_step(self.ws[name])

    def edit(self, w, cmd, args, forbidden=()):
        """A local edit: a refusal of the input is a no-op step; a raw or crashing answer is not,
        nor a refusal named in `forbidden`."""
        answer = w.call(cmd, args)
        if os.environ.get("VLM_GEN_DEBUG"):
            print(" ", w.name, cmd, json.dumps(args)[:200], "->", json.dumps(answer)[:200])
        STATS[(cmd, args.get("tabella", "") if cmd.startswith("entita_") else "", key_of(answer))] += 1
        if "ok" in answer and "err" not in answer:
            return answer["ok"]
        err = answer.get("err")
        if not isinstance(err, dict) or err.get("key") in (None, "db.error", *forbidden):
            raise Failure(f"edit:{key_of(answer)}", f"{w.name}: {cmd} {args}: {answer}")
        return None

    def pick_row(self, w, table, rng):
        rows = w.rows(f'SELECT rowid, * FROM "{table}" ORDER BY global_uid')
        return rng.choice(rows) if rows else None

    def value_for(self, w, table, col, ctype, rng, tag):
        check = self.schema.checks[table].get(col)
        if col in self.schema.fks[table]:
            parent = self.schema.fks[table][col][0]
            if parent == "user_profile":
                rows = w.rows("SELECT id FROM user_profile WHERE user_uid != 'admin' ORDER BY global_uid")
            else:
                rows = w.rows(f'SELECT rowid FROM "{parent}" ORDER BY global_uid')
            return rng.choice(rows)[0] if rows else None
        if isinstance(check, list):
            words = [x for x in check if x] or check
            return rng.choice(words)
        if isinstance(check, tuple):
            low, high = check[1], check[2]
            return int(rng.randint(int(low), int(high))) if "INT" in ctype.upper() else low + (high - low) / 2
        if col.endswith("_date") and "TEXT" in ctype.upper():
            return f"2026-{rng.randint(1, 12):02d}-{rng.randint(1, 28):02d}"
        if col in CODES and "TEXT" in ctype.upper():
            return CODES[col].format(rng.randint(1, 999))
        if "INT" in ctype.upper():
            return rng.randint(1, 5)
        if "REAL" in ctype.upper():
            return 0.1
        return f"{table[:4]}-{tag}"

    def record_data(self, w, table, rng, tag, fixed=None):
        """Data of a new record: every required column and every reference, parents picked
        from what the file holds; None when a required parent is missing."""
        data = {}
        for _, col, ctype, notnull, default, _ in self.schema.columns[table]:
            if col in SYSTEM:
                continue
            if fixed and col in fixed:
                data[col] = fixed[col]
                continue
            is_ref = col in self.schema.fks[table] and self.schema.fks[table][col][0] != "user_profile"
            if not (notnull and default is None) and not is_ref:
                continue
            value = self.value_for(w, table, col, ctype, rng, tag)
            if value is None:
                if notnull:
                    return None
                continue
            data[col] = value
        return data

    def do_create(self, w, rng, n):
        table = rng.choice(self.creatable)
        data = self.record_data(w, table, rng, f"{w.name}{n}")
        if data is not None:
            self.edit(w, "entita_crea", {"tabella": table, "dati": data})

    def drawn(self):
        """The tables whose records are deleted, moved and given keys."""
        return self.creatable

    def free_text_columns(self, table):
        keyed = {c for t, cols in self.schema.keys if t == table for c in cols}
        return [c[1] for c in self.schema.columns[table] if "TEXT" in c[2].upper() and c[1] not in SYSTEM
                and c[1] not in self.schema.fks[table] and c[1] not in keyed and c[1] not in self.schema.checks[table]]

    def do_change(self, w, rng, n):
        tables = [t for t in self.creatable if self.free_text_columns(t)]
        table = rng.choice(tables)
        row = self.pick_row(w, table, rng)
        if row:
            col = rng.choice(self.free_text_columns(table))
            self.edit(w, "entita_aggiorna", {"tabella": table, "id": row[0], "dati": {col: f"{w.name}{n}"}})

    def do_delete(self, w, rng, n):
        table = rng.choice(self.drawn())
        row = self.pick_row(w, table, rng)
        if row:
            self.edit(w, "entita_elimina", {"tabella": table, "id": row[0]})

    def do_move(self, w, rng, n):
        """A record moved to another parent: once, twice in a row, or there and back, each
        move in its own version; grandchildren are drawn as often as children."""
        relations = [r for r in self.schema.relations if r[0] in self.drawn() and r[2] != "user_profile"]
        deep = [r for r in relations if self.schema.depth(r[2]) >= 1]
        child, col, parent, _ = rng.choice(deep if deep and rng.random() < 0.5 else relations)
        row = self.pick_row(w, child, rng)
        parents = [r[0] for r in w.rows(f'SELECT rowid FROM "{parent}" ORDER BY global_uid')]
        if not row or len(parents) < 2:
            return
        rowid = row[0]
        start = w.rows(f'SELECT "{col}" FROM "{child}" WHERE rowid = ?', (rowid,))[0][0]
        others = [p for p in parents if p != start]
        first = rng.choice(others)
        how = rng.choice(["once", "twice", "back"])
        if self.edit(w, "entita_aggiorna", {"tabella": child, "id": rowid, "dati": {col: first}}) is None:
            return
        if how == "once":
            return
        self.edit(w, "versione_salva", {"messaggio": f"spostato {n}"})
        then = start if how == "back" else rng.choice([p for p in parents if p != first])
        if then is not None:
            self.edit(w, "entita_aggiorna", {"tabella": child, "id": rowid, "dati": {col: then}})

    # -- unique values -------------------------------------------------------------------------
    def key_values(self, w, table, cols, rng):
        """A value of a unique key drawn from a small pool, so that workstations meet."""
        out = {}
        for col in cols:
            ctype = [c[2] for c in self.schema.columns[table] if c[1] == col][0]
            if col in self.schema.fks[table]:
                out[col] = self.value_for(w, table, col, ctype, rng, "")
                if out[col] is None:
                    return None
            elif isinstance(self.schema.checks[table].get(col), list):
                out[col] = rng.choice(self.schema.checks[table][col][:2])
            elif "TEXT" in ctype.upper():
                out[col] = f"{col}-{rng.randint(1, 3)}"
            else:
                out[col] = rng.randint(1, 2)
        return out

    def do_key(self, w, rng, n):
        keys = [(t, cols) for t, cols in self.schema.keys if t in self.drawn() or t == "user_profile"]
        table, cols = rng.choice(keys)
        if table == "user_profile":
            return self.user_key(w, rng, n)
        how = rng.choice(["take_new", "take", "give_up", "swap", "take_back"])
        holders = w.rows(f'SELECT rowid, {", ".join(chr(34) + c + chr(34) for c in cols)} FROM "{table}" '
                         f'ORDER BY global_uid')
        if how == "take_new" or not holders:
            values = self.key_values(w, table, cols, rng)
            data = values and self.record_data(w, table, rng, f"{w.name}{n}", values)
            if data:
                self.edit(w, "entita_crea", {"tabella": table, "dati": data})
            return
        row = rng.choice(holders)
        old = dict(zip(cols, row[1:]))
        if how == "take":
            values = self.key_values(w, table, cols, rng)
            if values:
                self.edit(w, "entita_aggiorna", {"tabella": table, "id": row[0], "dati": values})
        elif how == "give_up":
            if any(c not in self.schema.fks[table] and c not in self.schema.checks[table] for c in cols):
                fresh = {c: f"{c}-{w.name}{n}" for c in cols
                         if c not in self.schema.fks[table] and c not in self.schema.checks[table]}
                self.edit(w, "entita_aggiorna", {"tabella": table, "id": row[0], "dati": fresh})
            else:
                self.edit(w, "entita_elimina", {"tabella": table, "id": row[0]})
        elif how == "swap" and len(holders) >= 2:
            other = rng.choice([h for h in holders if h[0] != row[0]])
            theirs = dict(zip(cols, other[1:]))
            texts = [c for c in cols if c not in self.schema.fks[table] and c not in self.schema.checks[table]]
            across = rng.random() < 0.5
            if texts:
                self.edit(w, "entita_aggiorna", {"tabella": table, "id": row[0],
                                                 "dati": {c: f"{c}-tmp{n}" for c in texts}})
            if across:
                self.edit(w, "versione_salva", {"messaggio": f"scambio {n}"})
            self.edit(w, "entita_aggiorna", {"tabella": table, "id": other[0], "dati": old})
            if across:
                self.edit(w, "versione_salva", {"messaggio": f"scambio {n} bis"})
            self.edit(w, "entita_aggiorna", {"tabella": table, "id": row[0], "dati": theirs})
        elif how == "take_back":
            values = self.key_values(w, table, cols, rng)
            if values and self.edit(w, "entita_aggiorna", {"tabella": table, "id": row[0], "dati": values}) is not None:
                self.edit(w, "versione_salva", {"messaggio": f"chiave {n}"})
                self.edit(w, "entita_aggiorna", {"tabella": table, "id": row[0], "dati": old})

    def user_key(self, w, rng, n):
        """A user id taken by a new user or an existing one, given up, swapped or taken
        back; roles drawn with it."""
        users = w.rows("SELECT id, user_uid, display_name FROM user_profile WHERE user_uid != 'admin' "
                       "ORDER BY global_uid")
        pool = [f"utente-{i}" for i in (1, 2, 3)]
        roles = sorted(rng.sample(ROLES, rng.randint(1, 2)))
        how = rng.choice(["new", "take", "give_up", "swap", "take_back"])

        def update(uid_row, uid):
            return self.edit(w, "utente_aggiorna", {"id": uid_row[0], "dati": {
                "uid": uid, "nome": uid_row[2], "attivo": True, "ruoli": roles}})

        if how == "new" or not users:
            self.edit(w, "utente_crea", {"dati": {"uid": rng.choice(pool), "nome": f"Utente {w.name}{n}",
                                                  "attivo": True, "ruoli": roles}, "password": "password-lunga"})
            return
        user = rng.choice(users)
        if how == "take":
            update(user, rng.choice(pool))
        elif how == "give_up":
            update(user, f"libero-{w.name}{n}")
        elif how == "swap" and len(users) >= 2:
            other = rng.choice([u for u in users if u[0] != user[0]])
            update(user, f"tmp-{w.name}{n}")
            if rng.random() < 0.5:
                self.edit(w, "versione_salva", {"messaggio": f"scambio {n}"})
            update(other, user[1])
            update(user, other[1])
        elif how == "take_back":
            if update(user, rng.choice(pool)) is not None:
                self.edit(w, "versione_salva", {"messaggio": f"utente {n}"})
                update(user, user[1])

    # -- versions and synchronisation -------------------------------------------------------
    def do_save(self, w, rng, n):
        w.expect_ok("versione_salva", {"messaggio": f"versione {w.name}{n}"})

    def do_restart(self, w, rng, n):
        w.stop()
        w.start()

    def do_push(self, w, rng, n):
        self.push(w, rng)

    def do_pull(self, w, rng, n):
        self.pull(w, rng, exclusions=True)

    def do_pull_aimed(self, w, rng, n):
        self.pull(w, rng, exclusions=True, aimed=True)

    def do_pull_mixed(self, w, rng, n):
        self.pull(w, rng, exclusions=True, mixed=True)

    def push(self, w, rng):
        """A push and the way out of its refusals: the hub moved, a key collides on the hub, or a
        delete would remove there a record saved beneath it that this file passed by, or a record
        refers to one the hub deleted and this file kept by an exclusion (pull and answer, then
        push again); the signed-in user's own creation is set aside (an administrator redoes it);
        the hub would hold the signed-in user inactive (an administrator pushes).
        A refusal met again after its way out fails."""
        met = set()
        for _ in range(4):
            before = self.before_push(w)
            answer = w.call("sync_push")
            self.after_push(w, before)
            if os.environ.get("VLM_GEN_DEBUG"):
                print(" ", w.name, "push ->", json.dumps(answer)[:300])
            if "ok" in answer and "err" not in answer:
                return answer["ok"]
            key = key_of(answer)
            if key not in ("sync.push_rejected", "sync.push_collides", "sync.unsaved_changes",
                           "sync.delete_removes_saved", "sync.refers_to_deleted", "sync.pusher_set_aside",
                           "sync.pusher_disabled"):
                raise Failure(f"push:{key}", f"{w.name}: {answer}")
            refusal = (key, json.dumps(answer["err"].get("params", {}), sort_keys=True))
            if refusal in met:
                # A key that a record this workstation excluded holds on the hub (its change
                # excluded from a pull, so it holds the record otherwise here): no pull brings
                # it again, and the refusal's own way out is to change or remove ours.
                if key == "sync.push_collides" and (refusal, "own") not in met and \
                        self.held_by_an_excluded_record(w, answer["err"].get("params", {})):
                    met.add((refusal, "own"))
                    self.give_up_own(w, answer["err"]["params"])
                    continue
                raise Failure(f"push:{key}:again", f"{w.name}: {answer} came back after its way out")
            met.add(refusal)
            if key == "sync.unsaved_changes":
                w.expect_ok("versione_salva", {"messaggio": "prima del push"})
            elif key == "sync.pusher_set_aside":
                # The signed-in user is no user of the hub while the version making them is set
                # aside: an administrator redoes it, and pushes.
                self.administrator(w)
                self.answer_aside(w, answer["err"]["params"]["version"], "rifai")
            elif key == "sync.pusher_disabled":
                # The hub holds the signed-in user inactive, or the push leaves them so: another
                # user pushes the work. A pusher the hub lacks whose own making waits here set
                # aside is refused for that, naming the version to redo, never so.
                made = self.creation_set_aside(w)
                if made:
                    raise Failure("push:pusher_disabled:set_aside",
                                  f"{w.name}: {answer}, though {w.user}'s own making waits set aside in {made}")
                self.administrator(w)
            else:
                self.pull(w, rng, exclusions=False)
        raise Failure("push:endless", w.name)

    def before_push(self, w):
        """What the team's world reads before each push (nothing here)."""

    def after_push(self, w, before):
        """What the team's world checks after each push (nothing here)."""

    def creation_set_aside(self, w):
        """The version set aside here that makes the signed-in user, where the hub lacks them."""
        me = w.rows("SELECT global_uid FROM user_profile WHERE user_uid = ?", (w.user,))
        if not me:
            return None
        hub = sqlite3.connect(os.path.join(self.folder, "hub", "hub.velmaro"))
        try:
            known = hub.execute("SELECT 1 FROM user_profile WHERE global_uid = ?", (me[0][0],)).fetchone()
        finally:
            hub.close()
        if known:
            return None
        made = w.rows("SELECT a.version_uid FROM audit_log a JOIN sync_package s ON s.package_uid = "
                      "a.pushed_in_package WHERE s.package_uid LIKE 'accantonata/%' AND s.applied_at IS NULL AND "
                      "a.entity = 'user_profile' AND a.action = 'create' AND a.entity_global_uid = ?", (me[0][0],))
        return made[0][0] if made else None

    def answers_for(self, conflicts, rng):
        out = []
        for k in conflicts:
            answer = {"entity": k["entity"], "entityGlobalUid": k["entityGlobalUid"], "lato": rng.choice(["mio", "loro"])}
            if k["tipo"]["tipo"] == "campoDiverso":
                answer["campo"] = k["tipo"]["campo"]
            out.append(answer)
        return out

    def pull(self, w, rng, exclusions, aimed=False, mixed=False):
        """A pull answering the preview's conflicts at random (and, at times, excluding a
        record; `aimed`, where the pull brings deletes and moves together, a moved record;
        `mixed`, records beneath a parent the same pull deletes or moves, the parent, one of a
        user's incoming roles), following every documented refusal by its way out."""
        preview = w.expect_ok("sync_anteprima_pull")
        self.previewed(preview)
        # Every record the preview shows in conflict, and every item a conflict lists, is
        # named by what it holds: never an empty label, never a bare identifier.
        named = [(r["entity"], r["entityGlobalUid"], r["etichetta"]) for r in preview["righe"] if r["inConflitto"]]
        named += [(x["entity"], x["entityGlobalUid"], x["etichetta"]) for k in preview["conflitti"]
                  for x in k["tipo"].get("figli", []) + k["tipo"].get("spostati", [])]
        unnamed = [(e, u) for e, u, label in named if not label or label == u[:8]]
        if unnamed:
            raise Failure("preview:unnamed", f"{w.name}: {unnamed} in {preview['conflitti']}")
        answers = self.answers_for(preview["conflitti"], rng)
        excluded = []
        if mixed and preview["righe"]:
            excluded = self.exclusions_mixed(w, preview["righe"], rng)
        elif aimed and preview["righe"]:
            excluded = self.exclusions_drawn(preview["righe"], rng)
        elif exclusions and preview["righe"] and rng.random() < 0.25:
            row = rng.choice(preview["righe"])
            excluded.append({"entity": row["entity"], "entityGlobalUid": row["entityGlobalUid"]})
        met = set()
        users = ("user_profile", "user_role")
        # Once refused for want of the administrator's role, users and roles are taken as the
        # hub holds them, also in the conflicts that come later.
        users_theirs = False
        differs = asked_unlike_preview(w.call, preview, excluded)
        if differs:
            raise Failure("pull:preview_differs", f"{w.name}: {differs}")
        for n in range(12):
            answer = w.call("sync_applica_pull", {"risoluzioni": answers, "escludi": excluded})
            if n == 0 and "ok" in answer and "err" not in answer and answer["ok"]["conflitti"]:
                raise Failure("pull:preview_differs",
                              f"{w.name}: every question of the preview answered, the apply asked "
                              f"{answer['ok']['conflitti']}")
            if os.environ.get("VLM_GEN_DEBUG"):
                print(" ", w.name, "pull", json.dumps(answers)[:300], json.dumps(excluded)[:200], "->",
                      json.dumps(answer)[:300])
            if "ok" in answer and "err" not in answer:
                if not answer["ok"]["conflitti"]:
                    w.excluded |= {(x["entity"], x["entityGlobalUid"]) for x in excluded}
                    return answer["ok"]
                answers += self.answers_for(answer["ok"]["conflitti"], rng)
                if users_theirs:
                    answers = [dict(a, lato="loro") if a["entity"] in users else a for a in answers]
                continue
            key = key_of(answer)
            params = answer["err"].get("params", {}) if isinstance(answer["err"], dict) else {}
            refusal = (key, params.get("entity"), params.get("entityGlobalUid"), params.get("label"))
            if refusal in met:
                raise Failure(f"pull:{key}:again", f"{w.name}: {answer} came back after its way out "
                                                   f"(answers {answers}, excluded {excluded})")
            met.add(refusal)
            record = {"entity": params.get("entity"), "entityGlobalUid": params.get("entityGlobalUid")}
            if key == "sync.unsaved_changes":
                w.expect_ok("versione_salva", {"messaggio": "prima del pull"})
            elif key in ("sync.exclusion_orphans", "sync.exclusion_beneath_deleted", "sync.exclusion_referenced"):
                # Remove the exclusion (and answer the conflict of the deleted record).
                excluded = [x for x in excluded if x != record]
                if key == "sync.exclusion_orphans" and not any(
                        a["entityGlobalUid"] == record["entityGlobalUid"] and "campo" not in a for a in answers):
                    answers.append(dict(record, lato=rng.choice(["mio", "loro"])))
            elif key in ("sync.moved_beneath_deleted", "sync.moved_no_return"):
                # Remove the exclusion of the moved record, keep the record it was moved beneath.
                excluded = [x for x in excluded if x != record]
                answers = [a for a in answers if not (a["entityGlobalUid"] == record["entityGlobalUid"])]
                fresh = w.expect_ok("sync_anteprima_pull")["conflitti"]
                keep = {}
                for k in fresh:
                    moved = [m["entityGlobalUid"] for m in k["tipo"].get("spostati", [])]
                    if record["entityGlobalUid"] in moved:
                        keep[k["entityGlobalUid"]] = "loro" if k["tipo"]["latoElimina"] == "mio" else "mio"
                answers = [a for a in answers if a["entityGlobalUid"] not in keep]
                for k in fresh:
                    if k["entityGlobalUid"] in keep:
                        answers.append({"entity": k["entity"], "entityGlobalUid": k["entityGlobalUid"],
                                        "lato": keep[k["entityGlobalUid"]]})
                excluded = [x for x in excluded if x["entityGlobalUid"] not in keep]
            elif key == "sync.pull_collides":
                self.give_up_colliding(w, params)
            elif key == "auth.forbidden":
                # Only an administrator keeps this side's users and roles, or passes by incoming
                # ones: "take theirs", and no exclusion of a user or a role.
                users_theirs = True
                answers = [dict(a, lato="loro") if a["lato"] == "mio" and a["entity"] in users else a for a in answers]
                excluded = [x for x in excluded if x["entity"] not in users]
            else:
                raise Failure(f"pull:{key}", f"{w.name}: {answer} (answers {answers}, excluded {excluded})")
        raise Failure("pull:endless", w.name)

    def exclusions_drawn(self, rows, rng):
        """The exclusions of an aimed pull: where it brings deletes and moves together, most
        often a moved record (its move, with the rest of its incoming rows), at times a deleted
        one besides, the shapes where an exclusion and a delete meet in one pull; otherwise at
        times one record, as a plain pull."""
        def moved(row):
            refs = self.schema.fks.get(row["entity"], {})
            return not row.get("eliminata") and any(
                x["campo"] in refs and refs[x["campo"]][0] != "user_profile" for x in row.get("campi", []))
        deleted = [r for r in rows if r.get("eliminata")]
        moves = [r for r in rows if moved(r)]
        chosen = []
        if deleted and moves and rng.random() < 0.5:
            STATS[("exclusion", "with deletes and moves")] += 1
            chosen.append(rng.choice(moves))
            if rng.random() < 0.3:
                chosen.append(rng.choice(deleted))
        elif rng.random() < 0.25:
            chosen.append(rng.choice(rows))
        out = []
        for row in chosen:
            x = {"entity": row["entity"], "entityGlobalUid": row["entityGlobalUid"]}
            if x not in out:
                out.append(x)
        return out

    def exclusions_mixed(self, w, rows, rng):
        """The exclusions of a mixed pull, one to three of: a record whose parent here the same
        pull deletes or moves, that parent itself, a moved record, a deleted one, one of the
        roles (or the user) the pull brings for a user; otherwise, at times, any one record."""
        incoming = {(r["entity"], r["entityGlobalUid"]): r for r in rows}
        refs = self.schema.fks
        deleted = {k for k, r in incoming.items() if r.get("eliminata")}
        moved = {k for k, r in incoming.items() if not r.get("eliminata") and any(
            x["campo"] in refs.get(k[0], {}) and refs[k[0]][x["campo"]][0] != "user_profile"
            for x in r.get("campi", []))}
        beneath = {}  # a record of the pull -> its parent here, deleted or moved by the same pull
        for (table, uid) in incoming:
            for col, (parent, _) in refs.get(table, {}).items():
                if parent == "user_profile":
                    continue
                found = w.rows(f'SELECT p.global_uid FROM "{table}" t JOIN "{parent}" p ON p.rowid = t."{col}" '
                               f'WHERE t.global_uid = ?', (uid,))
                if found and (parent, found[0][0]) in deleted | moved:
                    beneath[(table, uid)] = (parent, found[0][0])
        users = [k for k in incoming if k[0] in ("user_role", "user_profile")]
        pools = [p for p in ([("beneath", sorted(beneath))] if beneath else []) +
                 ([("parent", sorted(set(beneath.values())))] if beneath else []) +
                 ([("moved", sorted(moved))] if moved else []) + ([("deleted", sorted(deleted))] if deleted else []) +
                 ([("user", sorted(users))] if users else [])]
        chosen = []
        if pools:
            for _ in range(rng.randint(1, 3)):
                what, pool = rng.choice(pools)
                STATS[("exclusion", "mixed", what)] += 1
                pick = rng.choice(pool)
                chosen.append(pick)
                if what == "beneath" and rng.random() < 0.5:
                    chosen.append(beneath[pick])
        elif rng.random() < 0.25:
            chosen.append(rng.choice(sorted(incoming)))
        out = []
        for entity, uid in chosen:
            x = {"entity": entity, "entityGlobalUid": uid}
            if x not in out:
                out.append(x)
        return out

    def previewed(self, preview):
        """What the team's world reads from each preview (nothing here)."""

    def key_holders_on_hub(self, w, table, rowid):
        """The global uids of the hub's records holding a unique key's values of our row."""
        names = [c[1] for c in self.schema.columns[table]]
        mine = dict(zip(names, w.rows(f'SELECT * FROM "{table}" WHERE rowid = ?', (rowid,))[0]))
        hub = sqlite3.connect(os.path.join(self.folder, "hub", "hub.velmaro"))
        try:
            out = set()
            for t, cols in self.schema.keys:
                if t != table:
                    continue
                where, values = [], []
                for c in cols:
                    value = mine[c]
                    ref = self.schema.fks[table].get(c)
                    if ref and value is not None:
                        g = w.rows(f'SELECT global_uid FROM "{ref[0]}" WHERE id = ?', (value,))
                        found = hub.execute(f'SELECT id FROM "{ref[0]}" WHERE global_uid = ?',
                                            (g[0][0],)).fetchone() if g else None
                        value = found[0] if found else None
                    where.append(f'"{c}" IS ?')
                    values.append(value)
                if any(v is None for v in values):
                    continue
                out |= {r[0] for r in hub.execute(f'SELECT global_uid FROM "{table}" WHERE {" AND ".join(where)} '
                                                  f'AND global_uid != ?', (*values, mine["global_uid"]))}
            return out
        finally:
            hub.close()

    def held_by_an_excluded_record(self, w, params):
        table, uid = params.get("entity"), params.get("entityGlobalUid")
        rowid = w.local_id(table, uid) if table in self.schema.columns else None
        if rowid is None:
            return False
        return any((table, h) in w.excluded for h in self.key_holders_on_hub(w, table, rowid))

    def administrator(self, w):
        """The way out of a key collision changes a record that a role may not touch (a
        setting, another user's id): an administrator takes it."""
        if w.user != "admin":
            w.call("esci")
            w.sign_in("admin")

    def give_up_own(self, w, params):
        """The way out of a push refused for a key of ours: change the code of ours, or remove
        our link, save, push again."""
        table, uid = params["entity"], params["entityGlobalUid"]
        self.administrator(w)
        rowid = w.local_id(table, uid)
        cols = {c for t, key in self.schema.keys if t == table for c in key}
        texts = [c for c in sorted(cols) if c not in self.schema.fks[table] and c not in self.schema.checks[table]]
        if texts:
            self.edit(w, "entita_aggiorna", {"tabella": table, "id": rowid,
                                             "dati": {c: f"{c}-mio-{rowid}" for c in texts}})
        else:
            self.edit(w, "entita_elimina", {"tabella": table, "id": rowid})
        w.expect_ok("versione_salva", {"messaggio": "codice cambiato"})

    def give_up_colliding(self, w, params):
        """The way out of a pull that meets a record of this workstation holding the key of an
        incoming one: change the code of ours, or remove our link, save, pull again."""
        table, uid = params.get("entity"), params.get("entityGlobalUid")
        self.administrator(w)
        hub = sqlite3.connect(os.path.join(self.folder, "hub", "hub.velmaro"))
        try:
            theirs = hub.execute(f'SELECT * FROM "{table}" WHERE global_uid = ?', (uid,)).fetchone()
            names = [c[1] for c in hub.execute(f'PRAGMA table_info("{table}")')]
        finally:
            hub.close()
        if theirs is None:
            raise Failure("pull:sync.pull_collides:unknown", f"{w.name}: {params} is not on the hub")
        theirs = dict(zip(names, theirs))
        for t, cols in self.schema.keys:
            if t != table:
                continue
            # The key's values on this workstation: references through the global uids.
            where, values = [], []
            for c in cols:
                ref = self.schema.fks[table].get(c)
                if ref:
                    hub = sqlite3.connect(os.path.join(self.folder, "hub", "hub.velmaro"))
                    try:
                        g = hub.execute(f'SELECT global_uid FROM "{ref[0]}" WHERE rowid = ?', (theirs[c],)).fetchone()
                    finally:
                        hub.close()
                    local = w.local_id(ref[0], g[0]) if g else None
                    where.append(f'"{c}" IS ?')
                    values.append(local)
                else:
                    where.append(f'"{c}" IS ?')
                    values.append(theirs[c])
            mine = w.rows(f'SELECT rowid FROM "{table}" WHERE {" AND ".join(where)} AND global_uid != ?',
                          (*values, uid))
            for (rowid,) in mine:
                texts = [c for c in cols if c not in self.schema.fks[table] and c not in self.schema.checks[table]]
                if table == "user_profile":
                    user = w.rows("SELECT id, user_uid, display_name FROM user_profile WHERE id = ?", (rowid,))[0]
                    roles = [r[0] for r in w.rows("SELECT role FROM user_role WHERE user_profile_id = ?", (rowid,))]
                    self.edit(w, "utente_aggiorna", {"id": rowid, "dati": {
                        "uid": user[1] + "-mio", "nome": user[2], "attivo": True, "ruoli": roles}})
                elif texts:
                    self.edit(w, "entita_aggiorna", {"tabella": table, "id": rowid,
                                                     "dati": {c: f"{c}-mio-{rowid}" for c in texts}})
                else:
                    self.edit(w, "entita_elimina", {"tabella": table, "id": rowid})
        w.expect_ok("versione_salva", {"messaggio": "codice cambiato"})

    # -- the rule at every step -------------------------------------------------------------------
    def check_step(self, w):
        """After every step, on the workstation that acted, if it knows the hub's last revision:
        every record is as the hub holds it, or this workstation's own work not yet in the hub
        (unsaved, saved and not pushed, set aside, or in a package the hub has not answered), or
        a record it excluded from a pull. A record otherwise is one no later pull or push is sure
        to mend: the end's settling would only hide where it began."""
        state = w.expect_ok("sync_stato")
        if state["revisioneNota"] != state["revisioneHub"]:
            return
        hub = comparable(rows_by_uid(os.path.join(self.folder, "hub", "hub.velmaro")))
        rows = comparable(rows_by_uid(w.path))
        differ = {k for k in set(rows) | set(hub) if rows.get(k) != hub.get(k)} - w.excluded
        if not differ:
            return
        own = self.own_work(w)
        # A user's roles are one choice, changed and saved with the user: a user's own work
        # holds its roles too.
        users = {uid for table, uid in own if table == "user_profile"}
        own |= {k for k in differ if k[0] == "user_role" and users & {
            (rows.get(k) or {}).get("user_profile_id"), (hub.get(k) or {}).get("user_profile_id")}}
        # A reference to a record of its own work or excluded follows that record here (an
        # incoming reference to a record deleted here reads NULL until the delete is pushed).
        held = {uid for _, uid in own | w.excluded}
        for k in differ - own:
            here, there = rows.get(k), hub.get(k)
            if here is None or there is None:
                continue
            refs = self.schema.fks.get(k[0], {})
            changed = [c for c in set(here) | set(there) if here.get(c) != there.get(c)]
            if all(c in refs and {here.get(c), there.get(c)} & held for c in changed):
                own.add(k)
        differ = sorted(differ - own)
        if differ:
            table, uid = differ[0]
            raise Failure(f"step:differs:{table}", f"{w.name}: {len(differ)} records differ from the hub, neither "
                                                   f"its own work nor excluded, first {table} {uid}: here "
                                                   f"{rows.get(differ[0])}, hub {hub.get(differ[0])}")

    def own_work(self, w):
        out = set(w.rows("SELECT entity, entity_global_uid FROM audit_log WHERE entity_global_uid IS NOT NULL AND "
                         "local_seq IS NOT NULL AND (pushed_in_package IS NULL OR pushed_in_package IN (SELECT "
                         "package_uid FROM sync_package WHERE hub_revision IS NULL AND applied_at IS NULL))"))
        for entity, rowid in w.rows("SELECT entity, entity_id FROM dirty_entity"):
            uid = w.rows(f'SELECT global_uid FROM "{entity}" WHERE rowid = ?', (rowid,)) or w.rows(
                "SELECT entity_global_uid FROM audit_log WHERE entity = ? AND entity_id = ? ORDER BY id DESC LIMIT 1",
                (entity, rowid))
            if uid:
                out.add((entity, uid[0][0]))
        return out

    # -- the end ------------------------------------------------------------------------------
    def settle(self):
        """Everyone pulls (answering at random, excluding nothing) and pushes until nothing
        moves; then every tracked table is equal everywhere."""
        self.settle_rounds()
        return self.settled()

    def settle_rounds(self):
        rng = random.Random(0)
        for _ in range(8):
            moved = False
            for w in self.ws.values():
                pulled = self.pull(w, rng, exclusions=False)
                moved = moved or pulled["pacchettiApplicati"] > 0
                if w.expect_ok("sync_stato")["modificheNonSalvate"]:
                    w.expect_ok("versione_salva", {"messaggio": "normalizzazione"})
                moved = self.push(w, rng)["inviato"] or moved
            if not moved:
                break
        else:
            raise Failure("settle:endless", "still moving after eight rounds")

    def settled(self):
        for w in self.ws.values():
            state = w.expect_ok("sync_stato")
            if (state["commitInAttesa"], state["modificheNonSalvate"]) != (0, 0) or \
                    state["revisioneNota"] != state["revisioneHub"]:
                raise Failure("settle:pending", f"{w.name}: {state}")
        hub = comparable(rows_by_uid(os.path.join(self.folder, "hub", "hub.velmaro")))
        for w in self.ws.values():
            rows = comparable(rows_by_uid(w.path))
            differ = sorted({k for k in set(rows) | set(hub) if rows.get(k) != hub.get(k)} - w.excluded)
            if differ:
                table, uid = differ[0]
                raise Failure(f"settle:differs:{table}", f"{w.name}: {len(differ)} records differ from the hub, "
                                                         f"first {table} {uid}: here {rows.get(differ[0])}, "
                                                         f"hub {hub.get(differ[0])}")
        return hub

    def check_history(self, hub):
        """Every change a workstation saved is on its record, or readable in the record's
        history there, or the record's delete is."""
        for w in self.ws.values():
            saved = w.rows("SELECT id, entity, entity_global_uid, before_json, after_json FROM audit_log "
                           "WHERE local_seq IS NOT NULL AND action != 'delete' ORDER BY id")
            per_record = {}
            for audit_id, entity, uid, before, after in saved:
                per_record.setdefault((entity, uid), []).append((audit_id, before, after))
            for (entity, uid), commits in per_record.items():
                if uid is None:
                    raise Failure("history:no_uid", f"{w.name}: {entity} audit {[c[0] for c in commits]}")
                local = w.local_id(entity, uid)
                if local is None:
                    deleted = w.rows("SELECT MAX(id) FROM audit_log WHERE entity = ? AND entity_global_uid = ? "
                                     "AND action = 'delete'", (entity, uid))[0][0]
                    if deleted is None:
                        raise Failure("history:gone", f"{w.name}: {entity} {uid} is gone without a delete on record")
                    continue
                now = w.expect_ok("entita_leggi", {"tabella": entity, "id": local}) if entity not in (
                    "user_profile", "user_role") else {}
                shown = {v["id"] for v in w.expect_ok("storia_entita", {"tabella": entity, "id": local})}
                for audit_id, before, after in commits:
                    if audit_id in shown or self.present(entity, now, before, after):
                        continue
                    raise Failure("history:unreadable", f"{w.name}: {entity} {uid}: commit {audit_id} is neither "
                                                        f"on the record nor in its history")

    def check_versions(self):
        """Every workstation lists each version in the state its commits reached: "pushed" only
        where every commit of it is in the hub, a version set aside as redone or dropped."""
        hub = os.path.join(self.folder, "hub")
        for w in self.ws.values():
            wrong = version_states_wrong(w.expect_ok, w.path, hub, self.decided, settled=True)
            if wrong:
                raise Failure("versions:state", f"{w.name}: {len(wrong)} versions, first {wrong[0]}")

    def present(self, entity, now, before, after):
        """The fields a commit changed hold its values on the record now (references and
        stamps aside: they are local ids and times)."""
        if not now or after is None:
            return False
        before, after = json.loads(before) if before else {}, json.loads(after)
        for col, value in after.items():
            if col in SYSTEM or col in self.schema.fks.get(entity, {}) or before.get(col) == value:
                continue
            if now.get(col) != value:
                return False
        return True


# -- the team's world ------------------------------------------------------------------------
class TeamRun(Run):
    """A run in the team's world: every role signs in and answers, users and roles change,
    records change through the workflow commands and the commands that make several at once,
    files are attached, codes are numbered on two workstations, a push or a pull is killed,
    workstation c's clock is hours off, and a fourth workstation d is cloned late. Refusals a
    role gets by right ("auth.forbidden") are documented refusals, no-op steps."""

    def __init__(self, base, schema, creatable, folder, library):
        self.library = library
        self.named_codes = set()
        super().__init__(base, schema, creatable, folder)

    def workstation(self, name, path):
        config = os.path.join(self.folder, "config-" + name)
        os.makedirs(config, exist_ok=True)
        shutil.copy(os.path.join(self.folder, "libreria.vlmlib"), os.path.join(config, "libreria.vlmlib"))
        pauses = os.path.join(self.folder, "pause-" + name)
        os.makedirs(pauses, exist_ok=True)
        env = dict(HUB_TIMES, VLM_PROVA_PAUSA=pauses, **RULE)
        if name == "c":
            env["VLM_PROVA_OROLOGIO"] = str(CLOCK_OFF_MS)
        return Workstation(name, path, config, env)

    def step(self, n, step):
        if step[0] not in self.ws:
            self.join(step[0])
        super().step(n, step)

    def join(self, name):
        """A workstation cloned from the hub as it is now, late in the history."""
        path = os.path.join(self.folder, name)
        config = os.path.join(self.folder, "config-" + name)
        first = VlmCmd(config)
        try:
            answer = first.call("sync_clona", {"cartella": os.path.join(self.folder, "hub"), "destinazione": path})
        finally:
            first.close()
        if "ok" not in answer or "err" in answer:
            raise Failure(f"clone:{key_of(answer)}", f"{name}: {answer}")
        self.ws[name] = self.workstation(name, path + ".velmaro")

    # -- records, in every tracked table -------------------------------------------------------
    def tables(self):
        """Every tracked table but the users' (those change through the user commands)."""
        return [t for t in self.schema.order() if not t.startswith("user_")]

    def drawn(self):
        return self.tables()

    def key_values(self, w, table, cols, rng):
        """Codes of the form the rules fix, from a small pool, so that workstations meet."""
        out = super().key_values(w, table, cols, rng)
        for col in cols if out else ():
            if col in CODES:
                out[col] = CODES[col].format(rng.randint(1, 3))
        return out

    def record_data(self, w, table, rng, tag, fixed=None):
        data = super().record_data(w, table, rng, tag, fixed)
        if data is None:
            return None
        if table == "sif_device" and "device_id" in data:
            kind = w.rows("SELECT device_type FROM device WHERE id = ?", (data["device_id"],))
            if kind and kind[0][0] in ("input", "logic", "output"):
                data["subsystem"] = kind[0][0]
        elif table == "device_component":
            composites = [r[0] for r in w.rows("SELECT id FROM device WHERE is_composite = 1 ORDER BY global_uid")]
            devices = [r[0] for r in w.rows("SELECT id FROM device WHERE is_composite = 0 ORDER BY global_uid")]
            if not composites or not devices:
                return None
            data["parent_id"], data["device_id"] = rng.choice(composites), rng.choice(devices)
        return data

    def do_create(self, w, rng, n):
        table = rng.choice(self.creatable + ["sif_device", "device_component"] + sorted(SUBTYPES))
        if table in SUBTYPES:
            self.edit(w, "documento_crea", {"dati": {
                "documento": {"title": f"doc-{w.name}{n}", "document_type": SUBTYPES[table], "document_number": ""},
                "sottotipo": {}}})
            return
        data = self.record_data(w, table, rng, f"{w.name}{n}")
        if data is not None:
            self.edit(w, "entita_crea", {"tabella": table, "dati": data})

    def changeable_columns(self, table):
        keyed = {c for t, cols in self.schema.keys if t == table for c in cols}
        return [c for c in self.schema.columns[table] if c[1] not in SYSTEM and c[1] not in keyed
                and (c[1] not in self.schema.fks[table] or self.schema.fks[table][c[1]][0] == "user_profile")]

    def do_change(self, w, rng, n):
        """Any column of any tracked table: texts, numbers, dates, flags, value lists and the
        users a record names. A change that leaves a record's code alone is never refused for
        that code."""
        table = rng.choice([t for t in self.tables() if self.changeable_columns(t)])
        row = self.pick_row(w, table, rng)
        if not row:
            return
        _, col, ctype, _, _, _ = rng.choice(self.changeable_columns(table))
        if col in self.schema.fks[table] or self.schema.checks[table].get(col) or col.endswith("_date") \
                or col in CODES or "TEXT" not in ctype.upper():
            value = self.value_for(w, table, col, ctype, rng, f"{w.name}{n}")
        else:
            value = f"{w.name}{n}"
        untouched = col not in CODE_COLUMNS.get(table, ()) and not around_open()
        answer = self.edit(w, "entita_aggiorna", {"tabella": table, "id": row[0], "dati": {col: value}},
                           forbidden=("validation.duplicate_code",) if untouched else ())
        return answer

    # -- who acts ---------------------------------------------------------------------------
    def do_signin(self, w, rng, n):
        users = [r[0] for r in w.rows("SELECT user_uid FROM user_profile ORDER BY user_uid")]
        uid = rng.choice(sorted(set(users) | set(TEAM) | {"admin"}))
        if around_open() and w.expect_ok("sync_stato")["modificheNonSalvate"]:
            w.expect_ok("versione_salva", {"messaggio": "prima di uscire"})
        w.call("esci")
        w.sign_in(uid)

    def do_user(self, w, rng, n):
        """A user made, roles changed, the administrator role given or taken, deactivated or
        active again, a password set; by whoever is signed in (the administrator alone may)."""
        users = w.rows("SELECT id, user_uid, display_name, active FROM user_profile WHERE user_uid != 'admin' "
                       "ORDER BY global_uid")
        how = rng.choice(["new", "roles", "give_admin", "take_admin", "deactivate", "activate", "password"])
        if how == "new" or not users:
            roles = sorted(rng.sample(ALL_ROLES, rng.randint(1, 2)))
            self.edit(w, "utente_crea", {"dati": {"uid": f"utente-{rng.randint(1, 3)}", "nome": f"Utente {w.name}{n}",
                                                  "attivo": True, "ruoli": roles}, "password": PASSWORDS[0]})
        else:
            user = rng.choice(users)
            roles = {r[0] for r in w.rows("SELECT role FROM user_role WHERE user_profile_id = ?", (user[0],))}
            active = bool(user[3])
            if how == "password":
                self.edit(w, "utente_reimposta_password", {"id": user[0], "nuova": rng.choice(PASSWORDS)})
            else:
                if how == "roles":
                    roles = set(rng.sample(ALL_ROLES, rng.randint(1, 2)))
                elif how == "give_admin":
                    roles.add("amministratore")
                elif how == "take_admin":
                    roles.discard("amministratore")
                else:
                    active = how == "activate"
                self.edit(w, "utente_aggiorna", {"id": user[0], "dati": {
                    "uid": user[1], "nome": user[2], "attivo": active, "ruoli": sorted(roles or {"team_member"})}})
        if rng.random() < 0.5:
            self.edit(w, "versione_salva", {"messaggio": f"utenti {w.name}{n}"})

    def do_handover(self, w, rng, n):
        """The administrator changes a user (made, given or denied the administrator role, given
        other roles, made active again) and leaves it unsaved; that user signs in at once on the
        same workstation, acts (changes users, makes a record), saves and pushes at times. The
        user's own version then holds its own making, promotion, demotion or reactivation,
        which the hub refuses from them: the push sets it aside, and the pusher may be a user
        the hub does not know yet, or holds otherwise."""
        self.administrator(w)
        users = w.rows("SELECT id, user_uid, display_name, active FROM user_profile WHERE user_uid != 'admin' "
                       "ORDER BY global_uid")
        how = rng.choice(["new", "promote", "demote", "roles", "reactivate"])
        STATS[("handover", how)] += 1
        uid = None
        if how == "new" or not users:
            uid = f"utente-{rng.randint(1, 3)}"
            made = self.edit(w, "utente_crea", {"dati": {
                "uid": uid, "nome": f"Utente {w.name}{n}", "attivo": True,
                "ruoli": sorted(rng.sample(ALL_ROLES, rng.randint(1, 2)))}, "password": PASSWORDS[0]})
            if made is None:
                uid = None
        else:
            user = rng.choice(users)
            uid = user[1]
            roles = {r[0] for r in w.rows("SELECT role FROM user_role WHERE user_profile_id = ?", (user[0],))}
            if how == "promote":
                roles.add("amministratore")
            elif how == "demote":
                roles.discard("amministratore")
                roles = roles or {rng.choice(ROLES)}
            elif how == "roles":
                roles = set(rng.sample(ALL_ROLES, rng.randint(1, 2)))
            elif user[3]:
                # Made inactive and saved first, so that the reactivation is the change left.
                self.edit(w, "utente_aggiorna", {"id": user[0], "dati": {
                    "uid": uid, "nome": user[2], "attivo": False, "ruoli": sorted(roles or {"team_member"})}})
                self.edit(w, "versione_salva", {"messaggio": f"disattivato {w.name}{n}"})
            self.edit(w, "utente_aggiorna", {"id": user[0], "dati": {
                "uid": uid, "nome": user[2], "attivo": True, "ruoli": sorted(roles or {"team_member"})}})
        if uid is None:
            return
        w.call("esci")
        w.sign_in(uid)
        act = rng.choice(["user", "roles_edge", "create", "key", "nothing"])
        inner = random.Random(rng.randrange(10 ** 6))
        if act != "nothing":
            getattr(self, "do_" + act)(w, inner, n)
        if rng.random() < 0.7:
            self.edit(w, "versione_salva", {"messaggio": f"di {uid} {w.name}{n}"})
        if rng.random() < 0.6:
            self.push(w, rng)

    def do_roles_edge(self, w, rng, n):
        """The edges of roles, by whoever is signed in: a user made or changed with no role (a
        refusal, every time), the signed-in user changing their own roles (an administrator
        demoting themself), an administrator other than the first one demoted; saved and pushed
        at times, so that a push carries the pusher's own change of roles."""
        users = w.rows("SELECT id, user_uid, display_name, active FROM user_profile ORDER BY global_uid")
        how = rng.choice(["new_without_roles", "without_roles", "own_roles", "demote_admin"])
        STATS[("roles_edge", how)] += 1
        if how == "new_without_roles":
            answer = self.edit(w, "utente_crea", {"dati": {"uid": f"utente-{rng.randint(1, 3)}",
                                                           "nome": f"Utente {w.name}{n}", "attivo": True, "ruoli": []},
                                                  "password": PASSWORDS[0]})
            if answer is not None:
                raise Failure("user:made_without_roles", f"{w.name}: {answer}")
            return
        if how == "without_roles":
            user = rng.choice(users)
            answer = self.edit(w, "utente_aggiorna", {"id": user[0], "dati": {
                "uid": user[1], "nome": user[2], "attivo": bool(user[3]), "ruoli": []}})
            if answer is not None:
                raise Failure("user:left_without_roles", f"{w.name}: {user[1]}: {answer}")
            return
        if how == "own_roles":
            # The first administrator keeps the role: every way out of the generator signs it in.
            mine = [u for u in users if u[1] == w.user and u[1] != "admin"]
            if not mine:
                return
            user, roles = mine[0], set(rng.sample(ALL_ROLES, rng.randint(1, 2)))
        else:
            admins = [u for u in users if u[1] not in ("admin",) and w.rows(
                "SELECT 1 FROM user_role WHERE user_profile_id = ? AND role = 'amministratore'", (u[0],))]
            if not admins:
                return
            user = rng.choice(admins)
            roles = {r[0] for r in w.rows("SELECT role FROM user_role WHERE user_profile_id = ?", (user[0],))}
            roles.discard("amministratore")
            roles = roles or {rng.choice(ROLES)}
        self.edit(w, "utente_aggiorna", {"id": user[0], "dati": {
            "uid": user[1], "nome": user[2], "attivo": bool(user[3]), "ruoli": sorted(roles)}})
        if rng.random() < 0.5:
            self.edit(w, "versione_salva", {"messaggio": f"ruoli {w.name}{n}"})
            if rng.random() < 0.6:
                self.push(w, rng)

    def do_aside(self, w, rng, n):
        """An administrator of the workstation reads the versions set aside there (a user or
        role change the hub would refuse from its author) and redoes one under their own name
        or drops it."""
        self.administrator(w)
        aside = w.expect_ok("sync_accantonate")
        if aside:
            self.answer_aside(w, rng.choice(aside)["versione"], rng.choice(["rifai", "scarta"]))

    def answer_aside(self, w, version, how):
        """Redo ("rifai") or drop ("scarta") one version set aside, as an administrator; a drop
        takes back the hub's users and roles, so the work left unsaved is saved first. A drop
        takes along the later versions set aside that change a record it gives back: only
        those leave the list besides it."""
        if how == "scarta" and w.expect_ok("sync_stato")["modificheNonSalvate"]:
            w.expect_ok("versione_salva", {"messaggio": "prima di scartare"})
        STATS[("aside", how, "ok")] += 1
        before = [x["versione"] for x in w.expect_ok("sync_accantonate")]
        w.expect_ok("sync_accantonata_" + how, {"versione": version})
        self.decided[version] = how
        after = {x["versione"] for x in w.expect_ok("sync_accantonate")}
        if version in after:
            raise Failure(f"aside:{how}:left", f"{w.name}: {version} is still set aside")
        gone = [v for v in before if v not in after and v != version]
        if gone and (how != "scarta" or before.index(version) > min(before.index(v) for v in gone)):
            raise Failure(f"aside:{how}:took", f"{w.name}: {how} of {version} also took {gone}")
        for v in gone:
            self.decided[v] = "scarta"

    def settle_rounds(self):
        """Before the checks, an administrator on each workstation redoes or drops every version
        left set aside there, and everyone settles again, until none is left."""
        rng = random.Random(2)
        for _ in range(4):
            super().settle_rounds()
            left = False
            for w in self.ws.values():
                aside = w.expect_ok("sync_accantonate")
                if aside:
                    left = True
                    self.administrator(w)
                for x in aside:
                    if all(y["versione"] != x["versione"] for y in w.expect_ok("sync_accantonate")):
                        continue  # taken along by the drop of an earlier one
                    self.answer_aside(w, x["versione"], rng.choice(["rifai", "scarta"]))
            if not left:
                return
        raise Failure("aside:endless", "versions still set aside after four rounds")

    # -- workflows and commands that make several records ----------------------------------------
    def some(self, w, table, rng):
        row = self.pick_row(w, table, rng)
        return row[0] if row else None

    def do_flow(self, w, rng, n):
        """A status, number, date or flag changed through its workflow command."""
        date = f"2026-{rng.randint(1, 12):02d}-{rng.randint(1, 28):02d}"
        flows = [
            ("srs", lambda i: ("srs_transizione", {"id": i, "azione": rng.choice(
                ["submit_review", "review", "approve", "implement"]), "commenti": f"c{n}"})),
            ("document", lambda i: ("documento_transizione", {"id": i, "azione": rng.choice(
                ["submit_review", "review", "reject", "approve", "activate", "archive", "obsolete",
                 "new_revision"]), "commenti": f"c{n}"})),
            ("modification_request", lambda i: ("moc_transizione", {"id": i, "azione": rng.choice(
                ["start_analysis", "approve", "reject", "implement", "verify"]), "data": date, "note": f"n{n}"})),
            ("application_program", lambda i: ("programma_transizione", {"id": i, "azione": rng.choice(
                ["verify", "test", "release", "supersede"]), "dati": {"note": f"n{n}", "data": date}})),
            ("sil_verification", lambda i: (rng.choice(["sif_verifica_aggiorna", "sif_verifica_approva"]), {
                "id": i, "dati": {"deviceDataConfirmed": rng.random() < 0.5, "deviceDataNotes": f"d{n}",
                                  "probabilisticConstraintConfirmed": True, "architectureConstraintConfirmed": True}})),
            ("sil_verification", lambda i: ("sif_verifica_revoca", {"id": i})),
            ("sil_validation", lambda i: ("sif_validazione_stato", {"id": i, "nuovo": rng.choice(
                ["pending", "in_progress", "completed", "failed"])})),
            ("sif_bypass", lambda i: ("bypass_chiudi", {"id": i, "data": date})),
            ("sif_failure", lambda i: ("guasto_chiudi", {"id": i, "data": date})),
            ("srs_comment", lambda i: ("srs_risolvi_commento", {"id": i, "statoCommento": rng.choice(
                ["addressed", "resolved", "deferred"]), "risoluzione": f"r{n}"})),
            (None, lambda i: ("docmd_salva", {"tipo": rng.choice(["fsmp", "srs_overall"]),
                                              "dati": {"contenuto": f"Testo {w.name}{n}"}})),
            (None, lambda i: ("docmd_transizione", {"tipo": rng.choice(["fsmp", "srs_overall"]), "azione": rng.choice(
                ["submit_review", "review", "reject", "approve"]), "commenti": f"c{n}"})),
        ]
        table, make = rng.choice(flows)
        rowid = self.some(w, table, rng) if table else None
        if table and rowid is None:
            return
        cmd, args = make(rowid)
        self.edit(w, cmd, args)

    def do_many(self, w, rng, n):
        """A command that makes several records at once."""
        commands = [
            ("hazop_entry", lambda i: ("hazop_promuovi", {"entryId": i})),
            ("sif", lambda i: ("sif_copia", {"sifId": i})),
            ("ce_matrix", lambda i: ("sif_da_matrice", {"ceMatrixId": i, "dati": None})),
            ("sif", lambda i: ("srs_crea_da_sif", {"sifId": i})),
            ("application_program", lambda i: ("programma_nuova_versione", {"id": i})),
            ("sif", lambda i: ("sif_calcola_verifica", {"sifId": i})),
            (None, lambda i: ("dispositivo_da_libreria", {"libraryUid": rng.choice(self.library)})),
        ]
        table, make = rng.choice(commands)
        rowid = self.some(w, table, rng) if table else None
        if table and rowid is None:
            return
        cmd, args = make(rowid)
        self.edit(w, cmd, args)

    def do_attach(self, w, rng, n):
        """A file attached to an SRS or stored with a document (two workstations may attach the
        same bytes)."""
        path = os.path.join(self.folder, f"allegato-{w.name}{n}.txt")
        with open(path, "w", encoding="utf-8") as f:
            f.write(f"allegato {rng.randint(1, 3)}\n")
        if rng.random() < 0.5:
            srs = self.some(w, "srs", rng)
            if srs is not None:
                self.edit(w, "srs_allegato_crea", {"srsId": srs, "percorso": path, "dati": {
                    "attachment_type": rng.choice(["drawing", "datasheet"]), "title": f"all-{w.name}{n}"}})
        else:
            doc = self.some(w, "document", rng)
            if doc is not None:
                self.edit(w, "documento_carica_file", {"id": doc, "percorso": path})

    def do_code(self, w, rng, n):
        """A record whose code the program numbers (the next free one here), which another
        workstation may number the same."""
        table = rng.choice([t for t in CODE_COLUMNS if t in self.creatable])
        data = self.record_data(w, table, rng, f"{w.name}{n}")
        if data is None:
            return
        data[CODE_COLUMNS[table][-1]] = ""
        self.edit(w, "entita_crea", {"tabella": table, "dati": data})

    # -- faults -----------------------------------------------------------------------------
    def do_kill(self, w, rng, n):
        """The program killed (SIGKILL) inside a push (held at the hub, its lock taken) or a
        pull (at a moment drawn, when there is something to pull), then started again on the
        same files: the same command next goes through."""
        preview = None if rng.random() < 0.5 else w.expect_ok("sync_anteprima_pull")
        if not preview or not preview["righe"]:
            pauses = w.env["VLM_PROVA_PAUSA"]
            armed = os.path.join(pauses, "hub")
            open(armed, "w").close()
            w.vlm.proc.stdin.write(json.dumps({"cmd": "sync_push"}) + "\n")
            w.vlm.proc.stdin.flush()
            held = False
            while True:
                if os.path.exists(os.path.join(pauses, "hub.ferma")):
                    held = True
                    break
                ready, _, _ = select.select([w.vlm.proc.stdout], [], [], 0.02)
                if ready:
                    break
            STATS[("kill", "sync_push", "held" if held else "answered")] += 1
            if held:
                self.kill(w)
                for name in os.listdir(pauses):
                    os.remove(os.path.join(pauses, name))
                w.start()
            else:
                w.vlm.proc.stdout.readline()
                if os.path.exists(armed):
                    os.remove(armed)
            self.push(w, rng)
        else:
            args = {"risoluzioni": self.answers_for(preview["conflitti"], rng), "escludi": []}
            w.vlm.proc.stdin.write(json.dumps({"cmd": "sync_applica_pull", "args": args}) + "\n")
            w.vlm.proc.stdin.flush()
            time.sleep(rng.uniform(0, 0.05))
            ready, _, _ = select.select([w.vlm.proc.stdout], [], [], 0)
            STATS[("kill", "sync_applica_pull", "answered" if ready else "inside")] += 1
            self.kill(w)
            w.start()
            self.pull(w, rng, exclusions=False)

    def kill(self, w):
        w.vlm.proc.kill()
        w.vlm.proc.wait(timeout=60)
        w.vlm.proc.stdin.close()
        w.vlm.proc.stdout.close()
        w.vlm = None

    # -- the end ------------------------------------------------------------------------------
    def check_step(self, w):
        """Besides the equality with the hub: every user holds a role, on the workstation that
        acted and on the hub. A user's roles are one choice, never none: a user left without
        one can no longer sign in, and a pull or push that leaves one so took a part of a
        choice."""
        super().check_step(w)
        for path, where in ((w.path, w.name), (os.path.join(self.folder, "hub", "hub.velmaro"), "hub")):
            db = sqlite3.connect(path)
            try:
                bare = [r[0] for r in db.execute("SELECT user_uid FROM user_profile u WHERE NOT EXISTS (SELECT 1 FROM "
                                                 "user_role r WHERE r.user_profile_id = u.id) ORDER BY 1")]
            finally:
                db.close()
            if bare:
                raise Failure("step:no_role", f"{where} (after a step of {w.name}): {bare} hold no role")

    def before_push(self, w):
        """Before a push: the versions set aside here, the hub's active administrators, and this
        file's user and role commits the push would carry, in order, each with the user it
        touches."""
        aside = {x["versione"] for x in w.expect_ok("sync_accantonate")}
        hub = sqlite3.connect(os.path.join(self.folder, "hub", "hub.velmaro"))
        try:
            admins = {r[0] for r in hub.execute("SELECT u.global_uid FROM user_profile u JOIN user_role r ON "
                                                "r.user_profile_id = u.id WHERE u.active = 1 AND "
                                                "r.role = 'amministratore'")}
        finally:
            hub.close()
        local = {str(r[0]): r[1] for r in w.rows("SELECT id, global_uid FROM user_profile")}
        commits = []
        for seq, version, entity, uid, before, after in w.rows(
                "SELECT local_seq, version_uid, entity, entity_global_uid, before_json, after_json FROM audit_log "
                "WHERE entity IN ('user_profile', 'user_role') AND local_seq IS NOT NULL AND pushed_in_package IS "
                "NULL ORDER BY local_seq"):
            touched = {uid} if entity == "user_profile" else set()
            for image in (before, after):
                owner = json.loads(image).get("user_profile_id") if image else None
                if entity == "user_role" and owner is not None:
                    touched.add(local.get(str(owner), owner))
            commits.append((seq, version, touched))
        return aside, admins, commits

    def after_push(self, w, before):
        """A version the push sets aside is one the hub would refuse from its author: never one
        by a user the hub holds an active administrator, when no commit the push carries
        before it touches that user (the decision follows the hub's users and the rows in
        order, never this file's users as they end)."""
        aside, admins, commits = before
        authors = dict(w.rows("SELECT version_uid, author_global_uid FROM version"))
        for x in w.expect_ok("sync_accantonate"):
            version = x["versione"]
            author = authors.get(version)
            if version in aside or author not in admins:
                continue
            first = min((seq for seq, v, _ in commits if v == version), default=None)
            if first is None:
                continue
            if not any(seq < first and author in touched for seq, _, touched in commits):
                raise Failure("aside:by_an_administrator",
                              f"{w.name}: version {version} ({x['messaggio']}) set aside ({x['motivo']}), though its "
                              f"author is an active administrator on the hub and nothing before it changes them")

    def previewed(self, preview):
        """A code a pull leaves on two records is one its preview names."""
        for member, value in preview.items():
            if "codic" in member.lower():
                self.named_codes |= set(strings_in(value))

    def check_team(self, hub):
        """Every user's roles equal everywhere; no code on two records but one a preview named;
        every workstation saves new work as the administrator, pushes it, and every other
        receives it."""
        hub_path = os.path.join(self.folder, "hub", "hub.velmaro")
        roles, names = roles_of(hub_path)
        for w in ([] if around_open() else self.ws.values()):
            mine, here = roles_of(w.path)
            if mine != roles:
                differ = sorted(u for u in set(mine) | set(roles) if mine.get(u) != roles.get(u))
                shown = [(names.get(u) or here.get(u), mine.get(u), roles.get(u)) for u in differ]
                raise Failure("roles:differ", f"{w.name}: {shown}")
        db = sqlite3.connect(hub_path)
        try:
            for table, cols in ({} if around_open() else CODE_COLUMNS).items():
                names = ", ".join(f'"{c}"' for c in cols)
                for row in db.execute(f'SELECT {names}, COUNT(*) FROM "{table}" GROUP BY {names} HAVING COUNT(*) > 1'):
                    if str(row[-2]) not in self.named_codes:
                        raise Failure(f"codes:shared:{table}", f"{row[:-1]} held by {row[-1]} records, "
                                                               f"named by no preview")
        finally:
            db.close()
        rng = random.Random(1)
        for w in self.ws.values():
            w.call("esci")
            w.sign_in("admin")
            w.expect_ok("entita_crea", {"tabella": "hazard_category", "dati": {"name": f"fine-{w.name}"}})
            w.expect_ok("versione_salva", {"messaggio": "lavoro nuovo"})
            if not self.push(w, rng)["inviato"]:
                raise Failure("end:not_pushed", f"{w.name}: its new work was not pushed")
        expected = sorted(f"fine-{name}" for name in self.ws)
        for w in self.ws.values():
            self.pull(w, rng, exclusions=False)
            got = sorted(r[0] for r in w.rows("SELECT name FROM hazard_category WHERE name LIKE 'fine-%'"))
            if got != expected:
                raise Failure("end:not_received", f"{w.name}: {got}")


def around_open():
    """A search for new shapes steps around the open ones (VLM_GEN_SENZA_APERTI=1): work left
    unsaved is saved before another user signs in, and shared codes and roles that differ are
    not looked for."""
    return bool(os.environ.get("VLM_GEN_SENZA_APERTI"))


def strings_in(value):
    if isinstance(value, str):
        yield value
    elif isinstance(value, dict):
        for v in value.values():
            yield from strings_in(v)
    elif isinstance(value, list):
        for v in value:
            yield from strings_in(v)


def roles_of(path):
    """user -> its roles, in one file, and user -> its user id: a user by its identity, as a
    rename of it that a pull excluded may leave its user id otherwise here."""
    db = sqlite3.connect(path)
    try:
        out, names = {}, {}
        for guid, uid, role in db.execute("SELECT p.global_uid, p.user_uid, r.role FROM user_profile p LEFT JOIN "
                                          "user_role r ON r.user_profile_id = p.id ORDER BY 1, 3"):
            out.setdefault(guid, [])
            names[guid] = uid
            if role:
                out[guid].append(role)
        return out, names
    finally:
        db.close()


# -- the set-up, built once per process --------------------------------------------------------
class Fixture:
    """The set-up of a world: `team` adds the team's users, a library, devices of SIFs, a
    verification, document subtypes, an attachment and the safety documents' text."""

    def __init__(self, team=False):
        self.team, self.library = team, []
        self.dir = tempfile.mkdtemp(prefix="vlm-gen-")
        self.base = os.path.join(self.dir, "base")
        os.makedirs(self.base)
        a = VlmCmd(os.path.join(self.dir, "config-a"))
        try:
            a_path = os.path.join(self.base, "a")
            a.ok("progetto_crea", {"percorso": a_path, "dati": {"name": "Impianto", "projectCode": "P-01",
                                                                  "lingua": "en"}})
            a.ok("accedi", {"uid": "admin", "password": "tuvel"})
            a.ok("cambia_password", {"attuale": "tuvel", "nuova": PASSWORD})
            self.schema = Schema(a_path + ".velmaro")
            self.creatable = self.world(a, a_path + ".velmaro")
            if team:
                self.team_world(a, a_path + ".velmaro")
            a.ok("versione_salva", {"messaggio": "inizio"})
            a.ok("sync_pubblica", {"cartella": os.path.join(self.base, "hub")})
            for name in ("b", "c"):
                a.ok("sync_clona", {"cartella": os.path.join(self.base, "hub"),
                                    "destinazione": os.path.join(self.base, name)})
        finally:
            a.close()
        self.n = 0

    def world(self, a, path):
        """Two records of every tracked table the generic commands make, parents spread."""
        creatable = []
        ws = Workstation.__new__(Workstation)
        ws.name, ws.path, ws.vlm = "a", path, a
        run = Run.__new__(Run)
        run.schema = self.schema
        a.ok("utente_crea", {"dati": {"uid": "utente-1", "nome": "Utente uno", "attivo": True,
                                      "ruoli": ["team_member"]}, "password": "password-lunga"})
        for table in self.schema.order():
            made = 0
            for i in range(2):
                data = run.record_data(ws, table, random.Random(f"{table}{i}"), f"base{i}")
                if data is None:
                    break
                for col, (parent, _) in self.schema.fks[table].items():
                    if col in data and parent != "user_profile":
                        parents = [r[0] for r in ws.rows(f'SELECT rowid FROM "{parent}" ORDER BY rowid')]
                        data[col] = parents[i % len(parents)]
                answer = a.call("entita_crea", {"tabella": table, "dati": data})
                made += "ok" in answer
                if "err" in answer and os.environ.get("VLM_GEN_DEBUG"):
                    print(table, data, answer)
            if made:
                creatable.append(table)
        return creatable

    def team_world(self, a, path):
        def made(cmd, args):
            answer = a.call(cmd, args)
            if ("err" in answer or "ok" not in answer) and os.environ.get("VLM_GEN_DEBUG"):
                print(cmd, args, answer)
            return answer.get("ok")

        for uid, roles in TEAM.items():
            a.ok("utente_crea", {"dati": {"uid": uid, "nome": uid.capitalize(), "attivo": True, "ruoli": roles},
                                 "password": PASSWORDS[0]})
        device = {"device_type": "input", "manufacturer": "Acme", "sil_capable": 2, "lambda_du": 100}
        sensor = a.ok("libreria_crea", {"dati": dict(device, model="S")})
        composite = a.ok("libreria_crea", {"dati": dict(device, model="C", is_composite=1)})
        a.ok("libreria_componente_crea", {"dati": {"parent_id": composite["id"], "device_id": sensor["id"]}})
        self.library = [sensor["global_uid"], composite["global_uid"]]
        shutil.copy(os.path.join(self.dir, "config-a", "libreria.vlmlib"), os.path.join(self.base, "libreria.vlmlib"))
        made("dispositivo_da_libreria", {"libraryUid": composite["global_uid"]})
        db = sqlite3.connect(path)
        try:
            sifs = [r[0] for r in db.execute("SELECT id FROM sif ORDER BY id")]
            devices = db.execute("SELECT id, device_type FROM device ORDER BY id").fetchall()
        finally:
            db.close()
        for sif in sifs:
            for device_id, kind in devices:
                made("entita_crea", {"tabella": "sif_device", "dati": {"sif_id": sif, "device_id": device_id,
                                                                      "subsystem": kind}})
            made("srs_crea_da_sif", {"sifId": sif})
            made("sif_calcola_verifica", {"sifId": sif})
        for kind in SUBTYPES.values():
            made("documento_crea", {"dati": {"documento": {"title": f"Documento {kind}", "document_type": kind,
                                                          "document_number": ""}, "sottotipo": {}}})
        attachment = os.path.join(self.dir, "allegato.txt")
        with open(attachment, "w", encoding="utf-8") as f:
            f.write("allegato\n")
        made("srs_allegato_crea", {"srsId": 1, "percorso": attachment, "dati": {"attachment_type": "drawing",
                                                                               "title": "Allegato"}})
        made("docmd_salva", {"tipo": "fsmp", "dati": {"contenuto": "Piano"}})

    def run(self, steps):
        """Runs one sequence; returns None, or the Failure met."""
        self.n += 1
        folder = os.path.join(self.dir, f"run-{self.n}")
        run = TeamRun(self.base, self.schema, self.creatable, folder, self.library) if self.team else \
            Run(self.base, self.schema, self.creatable, folder)
        try:
            for n, step in enumerate(steps):
                run.step(n, step)
            hub = run.settle()
            run.check_history(hub)
            run.check_versions()
            if self.team:
                run.check_team(hub)
            return None
        except Failure as f:
            return f
        finally:
            run.close()
            if not os.environ.get("VLM_GEN_KEEP"):
                shutil.rmtree(run.folder, ignore_errors=True)

    def close(self):
        shutil.rmtree(self.dir, ignore_errors=True)


def generate(seed, count, team=True):
    """The steps of a seed: in the team's world a fourth workstation d may act from a third of
    the way on (its first step clones it)."""
    rng = random.Random(seed)
    kinds, weights = zip(*(TEAM_KINDS if team else KINDS))
    if not team:
        return [(rng.choice(NAMES), rng.choices(kinds, weights)[0], rng.randrange(10 ** 6)) for _ in range(count)]
    out = []
    for i in range(count):
        names = NAMES + ("d",) if i >= count // 3 else NAMES
        out.append((rng.choice(names), rng.choices(kinds, weights)[0], rng.randrange(10 ** 6)))
    return out


def shrink(fixture, steps, failure, budget):
    """The shortest sequence found that still fails the same way: chunks of steps dropped
    greedily, halving the chunk, while the failure's kind stays."""
    end = time.monotonic() + budget
    chunk = max(1, len(steps) // 2)
    while chunk >= 1 and time.monotonic() < end:
        i, dropped = 0, False
        while i < len(steps) and time.monotonic() < end:
            candidate = steps[:i] + steps[i + chunk:]
            got = fixture.run(candidate)
            if got is not None and got.kind == failure.kind:
                steps, failure, dropped = candidate, got, True
            else:
                i += chunk
        if not dropped:
            chunk //= 2
    return steps, failure


def report(name, steps, failure, shrunk=True):
    lines = ",\n".join(f"    {s!r}" for s in steps)
    what = "shortest sequence found, as a named case" if shrunk else "its sequence"
    return (f"{name} fails ({failure.kind}): {failure.detail}\n"
            f"{what}:\n\"{failure.kind}\": [\n{lines},\n]")


class GeneratedHistories(unittest.TestCase):
    fixtures = {}

    @classmethod
    def tearDownClass(cls):
        for f in cls.fixtures.values():
            f.close()
        cls.fixtures.clear()

    def fixture(self, team):
        if team not in self.fixtures:
            self.fixtures[team] = Fixture(team)
        return self.fixtures[team]

    def check(self, name, steps, shrinking=True, team=True):
        fixture = self.fixture(team)
        failure = fixture.run(steps)
        if failure is not None and not shrinking:
            self.fail(report(name, steps, failure, shrunk=False))
        if failure is not None:
            budget = float(os.environ.get("VLM_GEN_SHRINK", "30"))
            short, found = shrink(fixture, steps, failure, budget)
            self.fail(report(name, short, found))

    def cases(self):
        """Every case of `make test`: (name, team's world, steps), the fixed seeds first."""
        out = [(f"seed {s} with {count} steps", True, generate(s, count)) for s, count in SEEDS]
        out += [(name, False, [tuple(x) for x in steps]) for name, steps in NAMED.items()]
        out += [(name, True, [tuple(x) for x in steps]) for name, steps in NAMED_TEAM.items()]
        return [c for i, c in enumerate(out) if in_parte(i)]

    def test_fixed_seeds(self):
        team = os.environ.get("VLM_GEN_MONDO", "squadra") != "classico"
        seed, steps = os.environ.get("VLM_GEN_SEED"), int(os.environ.get("VLM_GEN_STEPS", "0") or 0)
        duration = float(os.environ.get("VLM_GEN_DURATA", "0") or 0)
        if duration:
            start = time.monotonic()
            first = s = int(seed or 1000)
            while time.monotonic() < start + duration:
                with self.subTest(seed=s):
                    self.check(f"seed {s}", generate(s, steps or 60, team), team=team)
                s += 1
            print(f"\nseeds {first} to {s - 1}, {steps or 60} steps each, in {time.monotonic() - start:.0f} s",
                  file=sys.stderr)
            return
        if seed:
            self.check(f"seed {seed} with {steps or 60} steps", generate(int(seed), steps or 60, team), team=team)
            return
        for name, team, steps in self.cases():
            with self.subTest(case=name):
                self.check(name, steps, shrinking=name.startswith("seed"), team=team)

    def test_open_shapes(self):
        # Faults the generator found that are not yet mended: each fails until it is.
        if not os.environ.get("VLM_GEN_APERTI"):
            self.skipTest("open faults run with VLM_GEN_APERTI=1 (make sync-aperti)")
        for name, steps in OPEN.items():
            with self.subTest(shape=name):
                self.check(name, [tuple(s) for s in steps], shrinking=False, team=False)
        for name, steps in OPEN_TEAM.items():
            with self.subTest(shape=name):
                self.check(name, [tuple(s) for s in steps], shrinking=False)
        for s, count in OPEN_SEEDS:
            with self.subTest(seed=s):
                self.check(f"seed {s} with {count} steps", generate(s, count), shrinking=False)


if __name__ == "__main__":
    try:
        unittest.main()
    finally:
        if os.environ.get("VLM_GEN_STATS"):
            for what, count in sorted(STATS.items()):
                print(f"{count:6d}", *what, file=sys.stderr)
