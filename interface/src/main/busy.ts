import type { UpdateState } from '../update/UpdateOffer';
import type { MainState } from './MainController';

/**
 * Whether the main window's document is in the middle of something that losing its view would
 * break: a sign-in, a button's action, an update being downloaded or installed, or an open dialog
 * (the install-success question, the update offer, the quit question), whose answer would be lost.
 */
export function isBusy(main: Readonly<MainState>, update: Readonly<UpdateState>): boolean {
  return main.busy || main.authorizing || main.installConfirmOpen || main.quitOpen || update.open || update.updating;
}
