// "Today" on every screen: the calendar date in UTC, YYYY-MM-DD, as the back end takes it
// and as every workstation of a shared hub agrees on, wherever it stands. Dates of rows
// compare with it as texts; the window of deadlines ends the given number of days on.

/** How many days ahead the deadlines of the registers are listed. */
export const GIORNI_SCADENZE = 60;

const GIORNO_MS = 86_400_000;

/** Today: the UTC date of this instant, YYYY-MM-DD. */
export function oggiIso(adesso: Date = new Date()): string {
  return adesso.toISOString().slice(0, 10);
}

/** The UTC date of the instant `n` days (of 86,400,000 ms) from now, YYYY-MM-DD. */
export function oggiPiuGiorni(n: number, adesso: Date = new Date()): string {
  return oggiIso(new Date(adesso.getTime() + n * GIORNO_MS));
}
