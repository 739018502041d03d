import type { UpdateState } from '../update/UpdateOffer';

/** The parts of the main window's state that say it is in the middle of something. */
export interface MainActivity {
  busy: boolean;
  authorizing: boolean;
  installConfirmOpen: boolean;
  quitOpen: boolean;
}

/**
 * Whether the main window's document is in the middle of something that losing its view would
 * break: a sign-in, a button's action, an update being downloaded or installed, or an open dialog
 * (the install-success question, the update offer, the quit question), whose answer would be lost.
 */
export function isBusy(main: Readonly<MainActivity>, update: Readonly<UpdateState>): boolean {
  return main.busy || main.authorizing || main.installConfirmOpen || main.quitOpen || update.open || update.updating;
}
