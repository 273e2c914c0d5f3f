import './ui/signInStyles';
import './ui/global.css';
import { createRoot } from 'react-dom/client';
import { App } from './shell/App';
import { applyStoredTheme } from './shell/theme';

applyStoredTheme();

const root = document.getElementById('root');
if (!root) throw new Error('Root element #root not found');
createRoot(root).render(<App />);
