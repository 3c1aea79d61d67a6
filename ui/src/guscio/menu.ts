import {
  Activity,
  BadgeCheck,
  BookOpen,
  ClipboardCheck,
  Cpu,
  FileCode,
  FileSpreadsheet,
  FileText,
  FlaskConical,
  FolderOpen,
  GitBranch,
  GitPullRequest,
  GraduationCap,
  Grid3x3,
  History,
  LayoutDashboard,
  Library,
  ListChecks,
  Lock,
  NotebookPen,
  RefreshCw,
  ScrollText,
  SearchCheck,
  Settings,
  ShieldCheck,
  Table,
  TestTube,
  TriangleAlert,
  Users,
  Workflow,
  type LucideIcon,
} from "lucide-react";

// The side menu: every screen of the application in seven groups. The screen ids are
// those of the screen map and of `vai`; the help documents follow in a group of their own.

export interface VoceMenu {
  /** The screen id. */
  id: string;
  icona: LucideIcon;
  /** Key of the entry's label. */
  titolo: string;
  /** Shown only to administrators. */
  soloAdmin?: boolean;
}

export interface SezioneMenu {
  /** Key of the group's heading; the first group has none. */
  sezione?: string;
  voci: readonly VoceMenu[];
}

export const menuSezioni: readonly SezioneMenu[] = [
  { voci: [{ id: "dashboard", icona: LayoutDashboard, titolo: "nav.dashboard" }] },
  {
    sezione: "nav.section.pha",
    voci: [
      { id: "hazards", icona: TriangleAlert, titolo: "nav.hazards" },
      { id: "hazop", icona: Workflow, titolo: "nav.hazop" },
      { id: "lopa", icona: GitBranch, titolo: "nav.lopa" },
      { id: "riskMatrix", icona: Grid3x3, titolo: "nav.riskMatrix" },
      { id: "cybersecurity", icona: Lock, titolo: "nav.cybersecurity" },
    ],
  },
  {
    sezione: "nav.section.design",
    voci: [
      { id: "ceMatrices", icona: Table, titolo: "nav.ceMatrices" },
      { id: "sifs", icona: ShieldCheck, titolo: "nav.sifs" },
      { id: "devices", icona: Cpu, titolo: "nav.devices" },
      { id: "srs", icona: BookOpen, titolo: "nav.srs" },
      { id: "applicationPrograms", icona: FileCode, titolo: "nav.applicationPrograms" },
    ],
  },
  {
    sezione: "nav.section.lifecycle",
    voci: [
      { id: "verifications", icona: ListChecks, titolo: "nav.verifications" },
      { id: "validations", icona: ClipboardCheck, titolo: "nav.validations" },
      { id: "proofTests", icona: TestTube, titolo: "nav.proofTests" },
      { id: "operations", icona: Activity, titolo: "nav.operations" },
      { id: "documents", icona: FolderOpen, titolo: "nav.documents" },
    ],
  },
  {
    sezione: "nav.section.fsm",
    voci: [
      { id: "fsmp", icona: NotebookPen, titolo: "nav.fsmp" },
      { id: "srsDocument", icona: ScrollText, titolo: "nav.srsDocument" },
      { id: "fsAssessments", icona: BadgeCheck, titolo: "nav.fsAssessments" },
      { id: "audits", icona: SearchCheck, titolo: "nav.audits" },
      { id: "competence", icona: GraduationCap, titolo: "nav.competence" },
      { id: "modifications", icona: GitPullRequest, titolo: "nav.modifications" },
    ],
  },
  {
    sezione: "nav.section.output",
    voci: [
      { id: "reports", icona: FileText, titolo: "nav.reports" },
      { id: "excel", icona: FileSpreadsheet, titolo: "nav.excel" },
      { id: "toolValidation", icona: FlaskConical, titolo: "nav.toolValidation" },
    ],
  },
  {
    sezione: "nav.section.project",
    voci: [
      { id: "projectInfo", icona: ClipboardCheck, titolo: "nav.projectInfo" },
      { id: "versions", icona: History, titolo: "nav.versions" },
      { id: "sync", icona: RefreshCw, titolo: "nav.sync" },
      { id: "library", icona: Library, titolo: "nav.library" },
      { id: "users", icona: Users, titolo: "nav.users", soloAdmin: true },
      { id: "settings", icona: Settings, titolo: "nav.settings" },
    ],
  },
];

/** Key of the heading of the help group, which closes the menu. */
export const SEZIONE_AIUTO = "nav.section.help";

/** Every menu entry, in menu order. */
export const vociMenu: readonly VoceMenu[] = menuSezioni.flatMap((s) => s.voci);
