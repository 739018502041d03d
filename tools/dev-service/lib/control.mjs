// The control endpoints under /__dev/: switch scenarios, inspect and move tickets, read the
// request log. They are answered without scenario delays or failures.
import { HttpError, readJson, sendData } from './http.mjs';
import { applyScenarioPatch } from './scenario.mjs';
import { setTicketStatus, ticketView } from './tickets.mjs';

const TICKET_ACTIONS = { confirm: 'confirmed', cancel: 'cancelled', expire: 'expired' };

export async function control(ctx, path) {
  const { req, res, state } = ctx;
  const route = `${req.method} ${path}`;
  if (route === 'GET /__dev/scenario') return sendData(req, res, state.scenario);
  if (route === 'POST /__dev/scenario') {
    const patch = await readJson(req, 1024 * 1024);
    try {
      state.scenario = applyScenarioPatch(state.scenario, patch);
    } catch (err) {
      throw new HttpError(400, err.message);
    }
    return sendData(req, res, state.scenario);
  }
  if (route === 'POST /__dev/reset') {
    state.reset();
    return sendData(req, res, state.scenario);
  }
  if (route === 'GET /__dev/tickets') return sendData(req, res, ctx.tickets.list().map((t) => ticketView(t, state.scenario)));
  if (route === 'GET /__dev/requests') return sendData(req, res, state.requests);
  if (route === 'POST /__dev/requests/clear') {
    state.requests.length = 0;
    return sendData(req, res, []);
  }
  const ticketAction = /^POST \/__dev\/tickets\/([^/]+)\/(confirm|cancel|expire)$/.exec(route);
  if (ticketAction) {
    const ticket = setTicketStatus(ctx, decodeURIComponent(ticketAction[1]), TICKET_ACTIONS[ticketAction[2]]);
    return sendData(req, res, ticketView(ticket, state.scenario));
  }
  throw new HttpError(404, `未知的控制接口: ${route}`);
}
