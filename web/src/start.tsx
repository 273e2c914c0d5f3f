import './ui/baseStyles';
import './ui/global.css';
import { createRoot } from 'react-dom/client';
import { installJobServiceFetch } from './api/jobService';
import { profile } from './lib/profile';
import { hostFetch, insideShell } from './native';
import { App } from './app/App';
import { startFirstScreen } from './app/router';
import { recheckWhileOffline } from './lib/online';
import { serverAnswers } from './app/session';
import { applyStoredTheme } from './app/theme';

applyStoredTheme();

// Inside the desktop shell the job service's streams go through the host's
// HTTP client; every other request stays with the browser view.
if (insideShell()) {
  installJobServiceFetch(hostFetch, { apiHost: profile.jobServiceApiHost, domain: profile.jobServiceDomain });
}

recheckWhileOffline(serverAnswers);

const root = document.getElementById('root');
if (!root) throw new Error('Root element #root not found');
void startFirstScreen();
createRoot(root).render(<App />);
