// The help page's texts. The shortcut table is drawn from the action list itself.
import { keyLabel } from "../../app/actions/registry";

export const GETTING_STARTED = [
  {
    title: "Tables",
    subtitle: "Open large table data files locally",
    steps: [
      `1. Click "Open" in the Tables sidebar or press ${keyLabel("importFiles", { compact: true })}`,
      "2. Select your CSV, JSON, JSONL, or Parquet file",
      "3. View and analyze millions of rows instantly",
      "4. Split, join, or export data as needed",
    ],
    to: "/tables",
  },
  {
    title: "Chats",
    subtitle: "Have intelligent conversations with AI",
    steps: [
      '1. Click "New Chat" in the Chats sidebar',
      "2. Type your message or upload an image",
      "3. Get AI-powered responses with reasoning steps",
      "4. View generated tables and data in the preview panel",
    ],
    to: "/chats",
  },
];

export const KEY_FEATURES = [
  {
    title: "AI-Powered Conversations",
    text: "Chat with advanced AI models that can reason through complex problems, analyze images, generate structured data, and provide detailed explanations with step-by-step reasoning.",
  },
  {
    title: "Local Database Storage",
    text: "All your chats are stored locally on your device using SQLite. Your data never leaves your computer, ensuring complete privacy and offline access.",
  },
];

export const FAQ = [
  {
    q: "How do I configure my API keys?",
    a: "Navigate to the Account page by clicking your profile in the sidebar. In the API section, you can add API keys for different providers (OpenAI, Anthropic, OpenRouter). Select your preferred provider and enter your API key. The keys are stored securely on your local device.",
  },
  {
    q: "Can I use the app without an internet connection?",
    a: "You can browse and edit your existing chats offline since all data is stored locally. However, you need an internet connection to send new messages to AI, as these features require API access to external services.",
  },
  {
    q: "Where is my data stored?",
    a: "All your chats are stored in a local SQLite database on your computer. The database file is located in your application's data directory. Your data never leaves your device except when communicating with AI providers for generating responses.",
  },
  {
    q: "How do I delete a chat?",
    a: "Hover over the chat in the sidebar and click the trash icon that appears. You'll be asked to confirm the deletion. Note that this action cannot be undone, so make sure you want to permanently delete the item.",
  },
  {
    q: "Can I export my chat history?",
    a: "For chats that generate tables, you can export the table data as CSV by clicking the download button in the table preview. Full export functionality for all data is planned for future updates.",
  },
  {
    q: "What AI models are supported?",
    a: "Orvelle supports multiple AI providers including OpenAI (GPT-4, GPT-3.5), Anthropic (Claude), and OpenRouter (various models). You can select your preferred provider in the Account settings. Different models may have different capabilities and pricing.",
  },
  {
    q: "How do I view AI reasoning steps?",
    a: 'During a chat conversation, when the AI is processing your message, you may see a "Reasoning..." indicator with expandable steps. Click on it to see the AI\'s thought process. This feature is available for models that support extended thinking and reasoning.',
  },
  {
    q: "Can I customize the app theme?",
    a: "Yes! The app automatically adapts to your system's light or dark mode preference. You can also manually toggle between light and dark themes in the application settings. The theme preference is saved and will persist across app restarts.",
  },
];

export const QUICK_TIPS = [
  "Chat titles are automatically generated based on your conversation content",
  "Upload images in chats to get AI analysis and descriptions",
  "Tables generated in chats can be exported as CSV files",
  "The preview panel shows web content, tables, and other structured data",
  "All your data is stored locally - no cloud sync required",
];
