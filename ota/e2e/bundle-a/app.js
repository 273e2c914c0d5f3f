// Bundle A
// Tells the test which bundle the host serves and the policy it came with.
const log = (name, value) => console.log('E2E ' + JSON.stringify({ name, value }));
log('marker', document.getElementById('marker').textContent);
log('csp', (await fetch(location.href)).headers.get('content-security-policy'));
log('done', true);
