// The update feed of the dev service: GET /api/codex/desktop/update/{target}/{arch}/{version}.
// `createUpdateFeed(options)` returns `{ handle(req, res, url) }`, which answers the request and
// resolves true when the path is the feed's, else resolves false and leaves the response alone.
// The signed test release and its scenarios are added by the updater's work; until then the
// feed offers no update (HTTP 204).
export function createUpdateFeed(_options = {}) {
  const prefix = '/api/codex/desktop/update/';
  return {
    async handle(req, res, url) {
      if (!url.pathname.startsWith(prefix)) return false;
      res.writeHead(204, { 'Access-Control-Allow-Origin': '*' });
      res.end();
      return true;
    },
  };
}
